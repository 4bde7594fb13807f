// Whole runs of the desk in a folder of its own: the first run that creates the bus files, a
// normal run that loads and saves them back, damaged files kept aside, a second desk refused and
// the save failures the clerk is told about.

#include "desk_test_fixture.h"
#include "piped_run.h"

#include <filesystem>
#include <set>
#include <string>
#include <vector>

using namespace bus;

namespace {

using harness::busCapacities;
using harness::busFileName;
using harness::BusFileSeat;
using harness::busFileText;
using harness::CTerminal;
using harness::FileIdentity;

const std::string firstRunEnd = texts::firstRunEnd;
const std::string created = texts::createdNews;

// Row numbers (1-based) of the rows holding text, top to bottom.
std::vector<int> rowsWith(const CTerminal& terminal, const std::string& text) {
    std::vector<int> found;
    for (int row = 1; row <= terminal.rows(); ++row) {
        if (terminal.row(row).find(text) != std::string::npos) {
            found.push_back(row);
        }
    }
    return found;
}

// The rows that are not blank, top to bottom.
std::vector<std::string> nonBlankRows(const CTerminal& terminal) {
    std::vector<std::string> rows;
    for (int row = 1; row <= terminal.rows(); ++row) {
        if (!terminal.row(row).empty()) {
            rows.push_back(terminal.row(row));
        }
    }
    return rows;
}

class LifecycleTest : public harness::DeskTest {
protected:
    // The buses say goodbye last, bus 5 first, on the normal screen the desk gave back.
    void expectDestructionMessagesLast() const {
        EXPECT_FALSE(term.onAlternateScreen());
        const std::vector<std::string> rows = nonBlankRows(term);
        ASSERT_GE(rows.size(), 5u);
        for (int route = 5; route >= 1; --route) {
            EXPECT_EQ(rows[rows.size() - static_cast<std::size_t>(route)],
                      "Destruyendo bux" + std::to_string(route) + "...");
        }
        // The shell's prompt comes next, on a row of its own.
        EXPECT_TRUE(term.bytesSince(0).ends_with("Destruyendo bux1...\r\n"));
        EXPECT_EQ(term.cursor().column, 1);
    }
};

TEST_F(LifecycleTest, FirstRunInAnEmptyFolderCreatesTheFiveFilesAndStops) {
    startDesk();
    ASSERT_TRUE(term.waitForText(texts::startUpPrompt));
    EXPECT_TRUE(term.onAlternateScreen());
    const char* const constructed[] = {
        "Construyendo bux1... Asignados 720 Bytes", "Construyendo bux2... Asignados 540 Bytes",
        "Construyendo bux3... Asignados 360 Bytes", "Construyendo bux4... Asignados 180 Bytes",
        "Construyendo bux5... Asignados 108 Bytes",
    };
    // Each construction message begins with its line end, so the first row stays blank.
    EXPECT_EQ(term.row(1), "");
    for (int index = 0; index < 5; ++index) {
        EXPECT_EQ(term.row(2 + index), constructed[index]);
    }
    EXPECT_EQ(term.row(7), "Objects CBus were created sucessfull.");
    EXPECT_FALSE(fileExists("bux1.txt")) << "a file was written before the clerk's key";

    term.sendKeys("\r");
    ASSERT_TRUE(term.waitForText(firstRunEnd));
    // Nothing is cleared on a first run: the news continues the start-up prompt's row.
    EXPECT_EQ(term.row(2), constructed[0]);
    EXPECT_EQ(term.row(8),
              "Press <Enter> to continue...El archivo del camion bux1.txt no se ha creado.");
    EXPECT_EQ(term.row(9), "");
    for (int route = 1; route <= 5; ++route) {
        EXPECT_EQ(term.row(9 + route), created + busFileName(route));
    }
    EXPECT_EQ(term.row(15), firstRunEnd);
    // The files are written before the last wait, so a clerk who closes the window keeps them.
    for (int route = 1; route <= 5; ++route) {
        EXPECT_EQ(busFile(route), busFileText(busCapacities[route - 1])) << busFileName(route);
    }
    // Spelled out once: five zero counters, then "k x 0 0 x" for each seat.
    EXPECT_EQ(busFile(5), "A= 0\nE= 0\nM= 0\nN= 0\nI= 0\n1 x 0 0 x\n2 x 0 0 x\n3 x 0 0 x\n");

    EXPECT_EQ(lastKeyAndExit(), 0);
    expectDestructionMessagesLast();
    EXPECT_EQ(folderNames(), (std::set<std::string>{"bux1.txt", "bux2.txt", "bux3.txt", "bux4.txt",
                                                    "bux5.txt", "taquilla.lock"}));
}

TEST_F(LifecycleTest, NormalRunThatLeavesAtOnceRewritesTheSameBytesAndSweepsLeftovers) {
    // Every price the route table and the discounts give, so none is rounded on the way back.
    const std::vector<BusFileSeat> sold[5] = {
        {{1, 'A', "150", 1, "Ana"},
         {2, 'E', "127.5", 1, "Beto"},
         {3, 'M', "112.5", 1, "Caro"},
         {4, 'N', "75", 1, "Dani"},
         {5, 'I', "45", 1, "Elena"},
         {20, 'A', "150", 1, "Zoe"}},
        {{1, 'A', "300", 1, "Fer"},
         {2, 'E', "255", 1, "Gabi"},
         {3, 'M', "225", 1, "Hugo"},
         {4, 'N', "150", 1, "Ines"},
         {15, 'I', "90", 1, "Juan"}},
        {{1, 'A', "1500", 1, "Karla"},
         {2, 'E', "1275", 1, "Leo"},
         {6, 'M', "1125", 1, "Mario"},
         {7, 'N', "750", 1, "Nora"},
         {10, 'I', "450", 1, "Oscar"}},
        {{5, 'A', "3000", 1, "Pablo"}},
        {{1, 'E', "8.5", 1, "Quique"}, {2, 'M', "7.5", 1, "Rita"}, {3, 'I', "3", 1, "Sara"}},
    };
    FileIdentity before[5];
    for (int route = 1; route <= 5; ++route) {
        writeFile(busFileName(route), busFileText(busCapacities[route - 1], sold[route - 1]));
        before[route - 1] = identityOf(busFileName(route));
    }
    // What a desk killed while saving leaves, beside files that only look alike.
    const std::vector<std::string> leftovers = {"bux2.txt.tmp-Ab12Cd", "bux5.txt.tmp-000000"};
    const std::vector<std::string> kept = {"bux2.txt.bak", "notes.txt", "bux2.txt.damaged"};
    for (const std::string& name : leftovers) {
        writeFile(name, "A= 3\nE= 0\n1 A 3");
    }
    for (const std::string& name : kept) {
        writeFile(name, "keep me\n");
    }

    ASSERT_NO_FATAL_FAILURE(openDesk());
    for (const std::string& name : leftovers) {
        EXPECT_FALSE(fileExists(name)) << name << " is still there at the main menu";
    }
    term.sendKeys("6");
    ASSERT_TRUE(term.waitForText(texts::farewell));
    EXPECT_EQ(term.row(1), texts::farewell) << "the shutdown clears the screen";
    EXPECT_EQ(lastKeyAndExit(), 0);

    for (int route = 1; route <= 5; ++route) {
        EXPECT_EQ(busFile(route), busFileText(busCapacities[route - 1], sold[route - 1]))
            << busFileName(route);
        EXPECT_FALSE(identityOf(busFileName(route)) == before[route - 1])
            << busFileName(route) << " was not written back";
    }
    for (const std::string& name : kept) {
        EXPECT_EQ(readFile(name), "keep me\n") << name;
    }
    expectNoTemporaryFiles();
    expectDestructionMessagesLast();
}

TEST_F(LifecycleTest, FirstRunCreatesOnlyTheMissingFilesAndKeepsTheSalesOfTheOthers) {
    const std::string bus2 = busFileText(15, {{3, 'E', "255", 1, "Rosa"}});
    const std::string bus3 = busFileText(10, {{10, 'A', "1500", 1, "Tomas"}});
    writeFile("bux2.txt", bus2);
    writeFile("bux3.txt", bus3);
    writeFile("bux5.txt", busFileText(3));
    const FileIdentity bus2Before = identityOf("bux2.txt");
    const FileIdentity bus3Before = identityOf("bux3.txt");

    passStartUp();
    ASSERT_TRUE(term.waitForText(firstRunEnd));
    EXPECT_EQ(rowsWith(term, created).size(), 2u);
    const std::vector<int> bus1Rows = rowsWith(term, created + "bux1.txt");
    const std::vector<int> bus4Rows = rowsWith(term, created + "bux4.txt");
    ASSERT_EQ(bus1Rows.size(), 1u);
    ASSERT_EQ(bus4Rows.size(), 1u);
    EXPECT_LT(bus1Rows[0], bus4Rows[0]);
    EXPECT_EQ(rowsWith(term, "Error").size(), 0u);
    EXPECT_EQ(lastKeyAndExit(), 0);

    EXPECT_EQ(busFile(1), busFileText(20));
    EXPECT_EQ(busFile(4), busFileText(5));
    EXPECT_EQ(busFile(2), bus2) << "the first run wiped bus 2's sale";
    EXPECT_EQ(busFile(3), bus3) << "the first run wiped bus 3's sale";
    EXPECT_EQ(identityOf("bux2.txt"), bus2Before) << "bux2.txt was written over";
    EXPECT_EQ(identityOf("bux3.txt"), bus3Before) << "bux3.txt was written over";
}

// A bus file damaged while the desk runs is news as at start-up, before the bus's next screen:
// chosen at the main menu, or replaced while its route screen is shown.
class DamagedMidRunTest : public LifecycleTest, public testing::WithParamInterface<bool> {};

TEST_P(DamagedMidRunTest, IsNewsBeforeTheBusesNextScreen) {
    const bool onTheRouteScreen = GetParam();
    const std::string damaged = busFileText(10, {{1, 'A', "1500", 1, "Ana"}}) + "basura\n";
    writeEmptyBusFiles();
    ASSERT_NO_FATAL_FAILURE(openDesk());
    if (onTheRouteScreen) {
        ASSERT_NO_FATAL_FAILURE(enterRoute(3));
    }
    writeFile("bux3.txt", damaged);
    if (!onTheRouteScreen) {
        term.sendKeys("3");
    }
    const std::string news =
        "El archivo bux3.txt esta da\u00f1ado; se guardo una copia en bux3.txt.damaged";
    ASSERT_TRUE(term.waitForText(news)) << term.screenDump();
    EXPECT_EQ(term.screenText().find(texts::continuePrompt), std::string::npos)
        << "the bus's screen came before the news";
    EXPECT_EQ(readFile("bux3.txt.damaged"), damaged);

    term.sendKeys("\r");
    ASSERT_TRUE(
        term.waitForText(onTheRouteScreen ? texts::routeMenuPrompt : texts::continuePrompt));
    EXPECT_EQ(term.screenText().find(news), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Lifecycle, DamagedMidRunTest, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& param) {
                             return param.param ? "OnTheRouteScreen" : "ChosenAtTheMainMenu";
                         });

TEST_F(LifecycleTest, DamagedFileIsCopiedAsideReportedAndTheBusKeepsEveryReadableSeat) {
    const BusFileSeat ana{1, 'A', "1500", 1, "Ana"};
    const BusFileSeat beto{2, 'E', "1275", 1, "Beto"};
    const BusFileSeat dora{8, 'A', "1500", 1, "Dora"};
    const BusFileSeat held{3, '?', "0", 2, "?"};
    const std::string whole = busFileText(10, {ana, beto, {3, 'M', "1125", 1, "Caro"}, dora});
    // Seat 3's price cannot be read; the seats after it can.
    std::string damaged = whole;
    damaged.replace(damaged.find("3 M 1125"), 8, "3 M abc");
    writeEmptyBusFiles();
    writeFile("bux3.txt", damaged);

    passStartUp();
    ASSERT_TRUE(term.waitForText("Asientos ilegibles (apartados): 3"));
    const std::vector<int> reportRows = rowsWith(term, "bux3.txt.damaged");
    ASSERT_EQ(reportRows.size(), 1u);
    EXPECT_EQ(term.row(reportRows[0]),
              "El archivo bux3.txt esta da\u00f1ado; se guardo una copia en bux3.txt.damaged");
    EXPECT_EQ(term.row(reportRows[0] + 1), "Asientos ilegibles (apartados): 3");
    EXPECT_EQ(term.screenText().find(texts::mainMenuPrompt), std::string::npos)
        << "the desk went on without the clerk's key";
    EXPECT_EQ(readFile("bux3.txt.damaged"), damaged);
    EXPECT_EQ(busFile(3), damaged) << "the damaged file was replaced before the clerk was told";

    term.sendKeys("\r");
    ASSERT_NO_FATAL_FAILURE(waitForMainMenu());
    ASSERT_NO_FATAL_FAILURE(enterRoute(3));
    EXPECT_EQ(term.text(45, 7, 3), "1 A");
    EXPECT_EQ(term.text(51, 7, 3), "2 E");
    EXPECT_EQ(term.text(57, 7, 3), "3 ?") << "the seat that could not be read is held";
    EXPECT_EQ(term.text(57, 11, 3), "8 A") << "a seat after the damage was freed";
    // Counted from the seats, not taken from the file's M= 1; the held seat is taken.
    EXPECT_EQ(term.text(40, 2, 10), "Adulto = 2");
    EXPECT_EQ(term.text(65, 2, 14), "Estudiante = 1");
    EXPECT_EQ(term.text(52, 2, 11), "Maestro = 0");
    EXPECT_EQ(term.text(65, 4, 9), "TOTAL = 4");

    // Neither the held seat nor one sold after it can be sold again.
    for (const char* seat : {"3", "8"}) {
        SCOPED_TRACE(seat);
        term.sendKeys("1");
        ASSERT_TRUE(term.waitForText(texts::seatPrompt));
        term.sendLine(seat);
        ASSERT_TRUE(term.waitUntil([&] {
            return term.screenText().find(texts::seatNotForSale) != std::string::npos ||
                   term.screenText().find(texts::seatTaken) != std::string::npos;
        }));
        term.sendKeys(" ");
        ASSERT_NO_FATAL_FAILURE(waitForRouteScreen());
    }
    ASSERT_NO_FATAL_FAILURE(leaveDesk());
    EXPECT_EQ(busFile(3), busFileText(10, {ana, beto, held, dora}));
    EXPECT_EQ(readFile("bux3.txt.damaged"), damaged);

    // Damaged again, cut short after seat 1's line: a new copy beside the first, which stays as
    // it was, and every seat without its line held. A script drives this run: the start-up key,
    // the key after the news, leave, farewell.
    const std::string onlyAna = busFileText(10, {ana});
    const std::string cutShort = onlyAna.substr(0, onlyAna.find("2 x"));
    writeFile("bux3.txt", cutShort);
    const harness::PipedRun second = harness::runPiped(TAQUILLA_BINARY, {}, " \r6 ", workDir());
    ASSERT_TRUE(second.end.has_value());
    EXPECT_EQ(second.end->exitCode, 0);
    EXPECT_NE(second.output.find("bux3.txt.damaged.1"), std::string::npos) << second.output;
    EXPECT_NE(second.output.find("Asientos ilegibles (apartados): 2, 3, 4, 5, 6, 7, 8, 9, 10"),
              std::string::npos)
        << second.output;
    EXPECT_EQ(readFile("bux3.txt.damaged.1"), cutShort);
    EXPECT_EQ(readFile("bux3.txt.damaged"), damaged);
    EXPECT_FALSE(fileExists("bux3.txt.damaged.2"));
    std::vector<BusFileSeat> heldFromTwo{ana};
    for (int number = 2; number <= 10; ++number) {
        heldFromTwo.push_back({number, '?', "0", 2, "?"});
    }
    EXPECT_EQ(busFile(3), busFileText(10, heldFromTwo));
}

TEST_F(LifecycleTest, FileThatCannotBeSavedAtShutdownIsReportedBeforeTheFarewell) {
    const std::vector<BusFileSeat> sold = {{4, 'A', "300", 1, "Victor"}};
    writeEmptyBusFiles();
    writeFile("bux2.txt", busFileText(15, sold));
    std::filesystem::remove(pathOf("bux3.txt"));
    std::filesystem::create_directory(pathOf("bux3.txt"));

    passStartUp();
    // A folder in the file's place cannot be read, so the clerk hears of it first.
    ASSERT_TRUE(term.waitForText("bux3.txt"));
    term.sendKeys("\r");
    ASSERT_NO_FATAL_FAILURE(waitForMainMenu());
    term.sendKeys("6");
    ASSERT_TRUE(term.waitForText(texts::farewell));
    EXPECT_EQ(term.row(1), "Error al guardar el archivo: bux3.txt (no es un archivo normal)");
    EXPECT_EQ(term.row(2), texts::farewell);
    EXPECT_EQ(rowsWith(term, "Error").size(), 1u);
    EXPECT_EQ(lastKeyAndExit(), 1);

    EXPECT_TRUE(std::filesystem::is_directory(pathOf("bux3.txt")));
    EXPECT_EQ(busFile(1), busFileText(20));
    EXPECT_EQ(busFile(2), busFileText(15, sold));
    EXPECT_EQ(busFile(4), busFileText(5));
    EXPECT_EQ(busFile(5), busFileText(3));
    expectNoTemporaryFiles();
    expectDestructionMessagesLast();
}

TEST_F(LifecycleTest, FileThatCannotBeCreatedAtTheFirstRunIsReportedWithStatusOne) {
    std::filesystem::create_directory(pathOf("bux3.txt"));

    passStartUp();
    ASSERT_TRUE(term.waitForText(firstRunEnd));
    const std::vector<int> errorRows = rowsWith(term, "Error al guardar el archivo: bux3.txt");
    ASSERT_EQ(errorRows.size(), 1u);
    EXPECT_EQ(term.row(errorRows[0]),
              "Error al guardar el archivo: bux3.txt (no es un archivo normal)");
    EXPECT_TRUE(rowsWith(term, created + "bux3.txt").empty());
    for (const int route : {1, 2, 4, 5}) {
        const std::vector<int> rows = rowsWith(term, created + busFileName(route));
        ASSERT_EQ(rows.size(), 1u) << busFileName(route);
        EXPECT_LT(rows[0], errorRows[0]) << busFileName(route);
    }
    EXPECT_LT(errorRows[0], rowsWith(term, firstRunEnd).at(0))
        << "the failure must show before the run's last wait";
    EXPECT_EQ(lastKeyAndExit(), 1);

    EXPECT_TRUE(std::filesystem::is_directory(pathOf("bux3.txt")));
    for (const int route : {1, 2, 4, 5}) {
        EXPECT_EQ(busFile(route), busFileText(busCapacities[route - 1])) << busFileName(route);
    }
    expectNoTemporaryFiles();
    expectDestructionMessagesLast();
}

} // namespace
