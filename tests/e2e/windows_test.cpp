// Several ticket windows on the same buses: desks open at once over one station, in a folder or
// in a base, each at its own terminal, racing for the same seats. No seat is sold twice and no
// confirmed change is lost, and what one desk commits shows on the others' screens without a key.

#include "base_station.h"
#include "desk_test_fixture.h"
#include "piped_run.h"
#include "screen_reading.h"

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace {

using harness::busCapacities;
using harness::busFileName;
using harness::BusFileSeat;
using harness::busFileText;
using harness::CellPosition;
using harness::CTerminal;
using harness::seatCell;

// Where the station's buses live in a run of the table.
enum class Station { folder, base };

std::string stationName(Station station) {
    return station == Station::folder ? "InTheFolder" : "OnTheBase";
}

class WindowsDesks : public harness::DeskTest {
protected:
    void openStation(Station station) {
        if (station == Station::folder) {
            writeEmptyBusFiles();
            return;
        }
        base = std::make_unique<harness::CBaseStation>();
        base->makeOrSkip();
        deskEnvironment["TAQUILLA_BASE"] = base->conninfo();
    }

    // The route's bus as its file holds it, or as the base's seats would write it.
    std::string bus(int route) { return base ? base->busText(route) : busFile(route); }
    void putSeats(int route, const std::vector<BusFileSeat>& seats) {
        if (base) {
            base->putSeats(route, seats);
        } else {
            writeFile(busFileName(route), busFileText(busCapacities[route - 1], seats));
        }
    }
    // Every record of the station's movements.
    std::string journal() { return base ? base->movements() : readFile("movimientos.csv"); }

    // Both desks open, at the route screen of the route.
    void openBothAt(int route) {
        ASSERT_NO_FATAL_FAILURE(openDesk(term));
        ASSERT_NO_FATAL_FAILURE(openDesk(other));
        ASSERT_NO_FATAL_FAILURE(enterRoute(term, route));
        ASSERT_NO_FATAL_FAILURE(enterRoute(other, route));
    }

    // The seat's cell on the route screen reads as given.
    static bool showsSeat(const CTerminal& terminal, int seat, const std::string& cell) {
        const CellPosition at = seatCell(seat);
        return terminal.text(at.column, at.row, static_cast<int>(cell.size())) == cell;
    }

    // Up to the sale's question, on the route menu of the terminal's desk.
    void askToSell(CTerminal& terminal, int seat, const std::string& name, char typeKey) {
        ASSERT_NO_FATAL_FAILURE(chooseTicket(terminal, seat, name, std::string(1, typeKey)));
        ASSERT_TRUE(terminal.waitForText(texts::sellQuestion + std::to_string(seat)));
    }

    void askToCancel(CTerminal& terminal, int seat) {
        terminal.sendKeys("2");
        ASSERT_TRUE(terminal.waitForText(texts::seatPrompt));
        terminal.sendLine(std::to_string(seat));
        ASSERT_TRUE(terminal.waitForText(texts::cancelQuestion + std::to_string(seat)));
    }

    // After its 's': whether the desk came back to the route screen with the seat as given, or
    // stopped at the refusal.
    bool madeIt(CTerminal& terminal, int seat, const std::string& cell, const char* refusal) {
        bool refused = false;
        const bool ended = terminal.waitUntil([&] {
            refused = terminal.screenText().find(refusal) != std::string::npos;
            return refused || showsSeat(terminal, seat, cell);
        });
        EXPECT_TRUE(ended) << "neither the seat nor the refusal came\n" << terminal.screenDump();
        return ended && !refused;
    }

    CTerminal other;
    std::unique_ptr<harness::CBaseStation> base;
};

// The same cases on either store.
class WindowsTest : public WindowsDesks, public ::testing::WithParamInterface<Station> {
protected:
    void SetUp() override {
        WindowsDesks::SetUp();
        openStation(GetParam());
    }
};

const auto bothStations = ::testing::Values(Station::folder, Station::base);

INSTANTIATE_TEST_SUITE_P(Windows, WindowsTest, bothStations,
                         [](const ::testing::TestParamInfo<Station>& param) {
                             return stationName(param.param);
                         });

// What only a folder has: its lock files, and its first run.
class FolderWindowsTest : public WindowsDesks {
protected:
    void SetUp() override {
        WindowsDesks::SetUp();
        openStation(Station::folder);
    }
};

TEST_P(WindowsTest, SameSeatSoldFromTwoDesksAtOnceIsSoldOnce) {
    ASSERT_NO_FATAL_FAILURE(openBothAt(1));
    ASSERT_NO_FATAL_FAILURE(askToSell(term, 4, "Ana", '1'));
    ASSERT_NO_FATAL_FAILURE(askToSell(other, 4, "Beto", '1'));
    term.sendKeys("s");
    other.sendKeys("s");

    const bool first = madeIt(term, 4, "4 A", texts::seatTaken);
    const bool second = madeIt(other, 4, "4 A", texts::seatTaken);
    EXPECT_NE(first, second) << "exactly one desk sells the seat";
    const std::string winner = first ? "Ana" : "Beto";
    EXPECT_EQ(bus(1), busFileText(20, {{4, 'A', "150", 1, winner}}));

    // The desk that lost goes back to the route screen, which shows the other's sale.
    CTerminal& loser = first ? other : term;
    loser.sendKeys(" ");
    ASSERT_NO_FATAL_FAILURE(waitForRouteScreen(loser));
    EXPECT_TRUE(loser.waitUntil([&] { return showsSeat(loser, 4, "4 A"); }));
    ASSERT_NO_FATAL_FAILURE(leaveDesk(term));
    ASSERT_NO_FATAL_FAILURE(leaveDesk(other));
    EXPECT_EQ(bus(1), busFileText(20, {{4, 'A', "150", 1, winner}}));
}

TEST_P(WindowsTest, SaleOnOneDeskShowsOnTheOthersRouteScreenWithoutAKey) {
    ASSERT_NO_FATAL_FAILURE(openBothAt(1));
    ASSERT_TRUE(term.waitForQuiet(std::chrono::milliseconds(50)));

    ASSERT_NO_FATAL_FAILURE(sellSeat(other, 5, "Eva", '2'));
    EXPECT_TRUE(term.waitUntil([&] {
        return showsSeat(term, 5, "5 E") && term.text(65, 2, 14) == "Estudiante = 1" &&
               term.text(65, 4, 9) == "TOTAL = 1";
    })) << "the sale did not reach the other desk's screen";

    // A change on another bus leaves this screen alone: nothing is sent.
    ASSERT_TRUE(term.waitForQuiet(std::chrono::milliseconds(50)));
    const std::size_t quiet = term.mark();
    other.sendKeys("6");
    ASSERT_NO_FATAL_FAILURE(waitForMainMenu(other));
    ASSERT_NO_FATAL_FAILURE(enterRoute(other, 2));
    ASSERT_NO_FATAL_FAILURE(sellSeat(other, 1, "Ivo", '1'));
    ASSERT_TRUE(term.waitForQuiet(std::chrono::milliseconds(100)));
    EXPECT_EQ(term.bytesSince(quiet), "");
}

// Whoever the seat is sold to again, even the same passenger with the same type, the ticket the
// clerk saw is gone, and the new one stays.
class ResoldMeanwhileTest : public WindowsDesks,
                            public ::testing::WithParamInterface<std::tuple<Station, const char*>> {
protected:
    void SetUp() override {
        WindowsDesks::SetUp();
        openStation(std::get<0>(GetParam()));
    }
};

TEST_P(ResoldMeanwhileTest, CancellationOfASeatResoldMeanwhileIsRefused) {
    const std::string resoldTo = std::get<1>(GetParam());
    ASSERT_NO_FATAL_FAILURE(putSeats(1, {{4, 'A', "150", 1, "Ana"}}));
    ASSERT_NO_FATAL_FAILURE(openBothAt(1));
    ASSERT_NO_FATAL_FAILURE(askToCancel(term, 4));
    EXPECT_NE(term.screenText().find("A nombre de........ Ana"), std::string::npos);

    // Meanwhile the other window cancels Ana's ticket and sells the seat again.
    ASSERT_NO_FATAL_FAILURE(askToCancel(other, 4));
    other.sendKeys("s");
    ASSERT_TRUE(other.waitUntil([&] { return showsSeat(other, 4, "4 x"); }));
    ASSERT_NO_FATAL_FAILURE(sellSeat(other, 4, resoldTo, '1'));
    const std::string journalBefore = journal();

    term.sendKeys("s");
    EXPECT_FALSE(madeIt(term, 4, "4 x", texts::seatAlreadyFree))
        << resoldTo << "'s new ticket was cancelled";
    term.sendKeys(" ");
    ASSERT_TRUE(term.waitUntil([&] { return showsSeat(term, 4, "4 A"); }));
    EXPECT_EQ(bus(1), busFileText(20, {{4, 'A', "150", 1, resoldTo}}));
    EXPECT_EQ(journal(), journalBefore) << "a refund with no ticket returned";
}

INSTANTIATE_TEST_SUITE_P(
    Windows, ResoldMeanwhileTest,
    ::testing::Combine(bothStations, ::testing::Values("Beto", "Ana")),
    [](const ::testing::TestParamInfo<std::tuple<Station, const char*>>& param) {
        return stationName(std::get<0>(param.param)) + "To" + std::get<1>(param.param);
    });

TEST_P(WindowsTest, LastStudentUnderTheQuotaIsSoldOnce) {
    // Bus 2 allows three students; two are sold.
    const std::vector<BusFileSeat> students{{1, 'E', "255", 1, "Ana"}, {2, 'E', "255", 1, "Eva"}};
    ASSERT_NO_FATAL_FAILURE(putSeats(2, students));
    ASSERT_NO_FATAL_FAILURE(openBothAt(2));
    ASSERT_NO_FATAL_FAILURE(askToSell(term, 5, "Ivo", '2'));
    ASSERT_NO_FATAL_FAILURE(askToSell(other, 6, "Oto", '2'));
    term.sendKeys("s");
    other.sendKeys("s");

    const char* full = "promocion estudiante llena";
    const bool first = madeIt(term, 5, "5 E", full);
    const bool second = madeIt(other, 6, "6 E", full);
    EXPECT_NE(first, second) << "exactly one desk sells the last student ticket";
    std::vector<BusFileSeat> sold = students;
    sold.push_back(first ? BusFileSeat{5, 'E', "255", 1, "Ivo"}
                         : BusFileSeat{6, 'E', "255", 1, "Oto"});
    EXPECT_EQ(bus(2), busFileText(15, sold));
}

TEST_F(FolderWindowsTest, DeletedLockFileLosesNoChange) {
    ASSERT_NO_FATAL_FAILURE(openBothAt(1));
    ASSERT_NO_FATAL_FAILURE(sellSeat(term, 1, "Ana", '1'));
    std::filesystem::remove(pathOf("taquilla.lock"));
    ASSERT_NO_FATAL_FAILURE(sellSeat(other, 2, "Beto", '1'));
    std::filesystem::remove(pathOf("taquilla.lock"));
    ASSERT_NO_FATAL_FAILURE(sellSeat(term, 3, "Caro", '1'));
    EXPECT_EQ(busFile(1), busFileText(20, {{1, 'A', "150", 1, "Ana"},
                                           {2, 'A', "150", 1, "Beto"},
                                           {3, 'A', "150", 1, "Caro"}}));
    ASSERT_NO_FATAL_FAILURE(leaveDesk(other));
    ASSERT_NO_FATAL_FAILURE(leaveDesk(term));
    EXPECT_EQ(busFile(1), busFileText(20, {{1, 'A', "150", 1, "Ana"},
                                           {2, 'A', "150", 1, "Beto"},
                                           {3, 'A', "150", 1, "Caro"}}));
}

TEST_P(WindowsTest, OpenDesksAreListedWithTheirProcessAndTerminal) {
    ASSERT_NO_FATAL_FAILURE(openDesk(term));
    ASSERT_NO_FATAL_FAILURE(openDesk(other));
    const auto folderBefore = folderNames();
    const harness::PipedRun listed =
        harness::runPiped(TAQUILLA_BINARY, {"--taquillas"}, "", workDir(), deskEnvironment);
    ASSERT_TRUE(listed.end.has_value());
    EXPECT_EQ(listed.end->exitCode, 0);
    EXPECT_EQ(listed.errors, "");
    for (const pid_t pid : {term.pid(), other.pid()}) {
        EXPECT_NE(listed.output.find("proceso " + std::to_string(pid) + ", terminal /dev/pts/"),
                  std::string::npos)
            << listed.output;
    }
    EXPECT_EQ(std::count(listed.output.begin(), listed.output.end(), '\n'), 2) << listed.output;
    EXPECT_EQ(folderNames(), folderBefore);

    // A desk that was killed is no longer listed.
    other.signal(SIGKILL);
    ASSERT_TRUE(other.waitForExit().has_value());
    const harness::PipedRun after =
        harness::runPiped(TAQUILLA_BINARY, {"--taquillas"}, "", workDir(), deskEnvironment);
    EXPECT_EQ(std::count(after.output.begin(), after.output.end(), '\n'), 1) << after.output;
    EXPECT_NE(after.output.find("proceso " + std::to_string(term.pid())), std::string::npos);
}

TEST_F(FolderWindowsTest, TwoDesksStartedAtOnceInAnEmptyFolderCreateEachFileOnce) {
    for (int route = 1; route <= 5; ++route) {
        std::filesystem::remove(pathOf(busFileName(route)));
    }
    startDesk();
    other.start(TAQUILLA_BINARY, {}, workDir());
    ASSERT_TRUE(term.waitForText(texts::startUpPrompt));
    ASSERT_TRUE(other.waitForText(texts::startUpPrompt));
    term.sendKeys("\r");
    other.sendKeys("\r");
    // A desk that finds bux1.txt made by the other goes on to the main menu instead.
    for (CTerminal* desk : std::vector<CTerminal*>{&term, &other}) {
        ASSERT_TRUE(desk->waitUntil([&] {
            const std::string screen = desk->screenText();
            return screen.find(texts::firstRunEnd) != std::string::npos ||
                   screen.find(texts::mainMenuPrompt) != std::string::npos;
        })) << desk->screenDump();
    }
    // Each file was created by one desk or the other, never by both.
    int created = 0;
    for (const CTerminal* desk : std::vector<const CTerminal*>{&term, &other}) {
        for (int route = 1; route <= 5; ++route) {
            created += desk->screenText().find(texts::createdNews + busFileName(route)) !=
                               std::string::npos
                           ? 1
                           : 0;
        }
        EXPECT_EQ(desk->screenText().find("Error"), std::string::npos) << desk->screenDump();
    }
    EXPECT_EQ(created, 5);
    for (int route = 1; route <= 5; ++route) {
        EXPECT_EQ(busFile(route), busFileText(busCapacities[route - 1])) << busFileName(route);
    }
}

} // namespace
