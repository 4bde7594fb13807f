// A desk that shows a bus hears of that bus's file alone: whatever another desk or a hand does to
// it appears without a key, and a commit on another bus costs it no look at its file. strace
// tells what the desk read, and when it has looked at a file that is not there.

#include "desk_test_fixture.h"
#include "process_watch.h"
#include "screen_reading.h"

#include <fcntl.h>
#include <filesystem>
#include <ostream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using harness::busFileText;
using harness::CTerminal;

constexpr char traceLog[] = "desk.trace";

class BusOnScreenTest : public harness::DeskTest {
protected:
    void SetUp() override {
        DeskTest::SetUp();
        writeEmptyBusFiles();
    }

    // The desk under strace, at the route screen of bus 1, its log from here on what it does
    // meanwhile.
    void openTracedDeskAtBusOne(const std::vector<std::string>& traced) {
        std::vector<std::string> arguments{"-o", traceLog};
        arguments.insert(arguments.end(), traced.begin(), traced.end());
        arguments.push_back(TAQUILLA_BINARY);
        term.start(harness::stracePath, arguments, workDir(), harness::tracedDeskEnvironment());
        ASSERT_TRUE(term.waitForText(texts::startUpPrompt));
        term.sendKeys("\r");
        ASSERT_NO_FATAL_FAILURE(waitForMainMenu());
        ASSERT_NO_FATAL_FAILURE(enterRoute(1));
        ASSERT_TRUE(term.waitForQuiet(std::chrono::milliseconds(50)));
        traceMark = readFile(traceLog).size();
    }

    // The lines strace wrote since the desk reached its route screen.
    std::vector<std::string> tracedSinceMark() const {
        std::istringstream lines(readFile(traceLog).substr(traceMark));
        std::vector<std::string> traced;
        for (std::string line; std::getline(lines, line);) {
            traced.push_back(line);
        }
        return traced;
    }

    bool showsSeat(int seat, const std::string& cell) const {
        const harness::CellPosition at = harness::seatCell(seat);
        return term.text(at.column, at.row, static_cast<int>(cell.size())) == cell;
    }

    std::size_t traceMark = 0;
    CTerminal other;
};

TEST_F(BusOnScreenTest, CommitsOnAnotherBusReadNothingOfTheBusOnScreen) {
    ASSERT_NO_FATAL_FAILURE(openDesk(other));
    ASSERT_NO_FATAL_FAILURE(enterRoute(other, 2));
    ASSERT_NO_FATAL_FAILURE(openTracedDeskAtBusOne({"-y", "-s", "1000", "-e", "trace=pread64"}));

    ASSERT_NO_FATAL_FAILURE(sellSeat(other, 1, "Ana", '1'));
    ASSERT_NO_FATAL_FAILURE(sellSeat(other, 2, "Beto", '1'));
    // A sale on bus 1 then, which the desk must read: every reading of the file since the route
    // screen is that one's.
    other.sendKeys("6");
    ASSERT_NO_FATAL_FAILURE(waitForMainMenu(other));
    ASSERT_NO_FATAL_FAILURE(enterRoute(other, 1));
    ASSERT_NO_FATAL_FAILURE(sellSeat(other, 3, "Zoe", '1'));
    ASSERT_TRUE(term.waitUntil([&] { return showsSeat(3, "3 A"); }))
        << "the sale on bus 1 did not reach the desk";

    int readings = 0;
    for (const std::string& line : tracedSinceMark()) {
        if (line.find("/bux1.txt>, \"A=") != std::string::npos) {
            ++readings;
            EXPECT_NE(line.find("Zoe"), std::string::npos)
                << "a look at bux1 for nothing: " << line;
        }
    }
    EXPECT_GT(readings, 0);
}

// What a hand does to the file of the bus on screen: the bus's file taken away first, or not,
// then its new text put in place. A second text written in place after it shows that the desk
// follows the file that is there now.
struct HandChange {
    const char* name;
    enum Removal { none, unlinked, movedAway } removal;
    enum Making { inPlace, renamedOver, linked } making;
};

void PrintTo(const HandChange& change, std::ostream* out) {
    *out << change.name;
}

class HandChangeTest : public BusOnScreenTest, public ::testing::WithParamInterface<HandChange> {
protected:
    // The desk looked for the file and found none: what comes by that name from now on is what
    // it must hear.
    bool lookedForTheMissingFile() const {
        for (const std::string& line : tracedSinceMark()) {
            if (line.find("stat") != std::string::npos &&
                line.find("\"bux1.txt\"") != std::string::npos &&
                line.find("ENOENT") != std::string::npos) {
                return true;
            }
        }
        return false;
    }

    // Over what the file holds, in one write and without truncating it first: a desk that reads
    // between a truncation and the write finds the file emptied and rightly calls it damaged.
    void writeInPlace(const std::string& text) const {
        ASSERT_GE(text.size(), std::filesystem::file_size(pathOf("bux1.txt")));
        const int file = open(pathOf("bux1.txt").c_str(), O_WRONLY | O_CLOEXEC);
        ASSERT_GE(file, 0);
        ASSERT_EQ(write(file, text.data(), text.size()), static_cast<ssize_t>(text.size()));
        ASSERT_EQ(close(file), 0);
    }
};

TEST_P(HandChangeTest, ReachesTheScreenWithoutAKey) {
    const HandChange change = GetParam();
    ASSERT_NO_FATAL_FAILURE(openTracedDeskAtBusOne({"-e", "trace=%file"}));
    const std::string bus1 = pathOf("bux1.txt").string();
    if (change.removal != HandChange::none) {
        if (change.removal == HandChange::unlinked) {
            ASSERT_EQ(unlink(bus1.c_str()), 0);
        } else {
            ASSERT_EQ(rename(bus1.c_str(), (bus1 + ".old").c_str()), 0);
        }
        ASSERT_TRUE(harness::eventually(term, [&] { return lookedForTheMissingFile(); }))
            << "the desk never looked for its missing file";
    }
    const std::string withEva = busFileText(20, {{5, 'A', "150", 1, "Eva"}});
    if (change.making == HandChange::inPlace) {
        ASSERT_NO_FATAL_FAILURE(writeInPlace(withEva));
    } else {
        writeFile("nuevo.txt", withEva);
        const std::string made = pathOf("nuevo.txt").string();
        if (change.making == HandChange::renamedOver) {
            ASSERT_EQ(rename(made.c_str(), bus1.c_str()), 0);
        } else {
            ASSERT_EQ(link(made.c_str(), bus1.c_str()), 0);
            ASSERT_EQ(unlink(made.c_str()), 0);
        }
    }
    EXPECT_TRUE(term.waitUntil([&] { return showsSeat(5, "5 A"); }))
        << change.name << ": the new text did not reach the screen";

    ASSERT_NO_FATAL_FAILURE(
        writeInPlace(busFileText(20, {{5, 'A', "150", 1, "Eva"}, {6, 'A', "150", 1, "Ivo"}})));
    EXPECT_TRUE(term.waitUntil([&] { return showsSeat(6, "6 A"); }))
        << change.name << ": a write in place after it did not reach the screen";
}

INSTANTIATE_TEST_SUITE_P(
    BusOnScreen, HandChangeTest,
    ::testing::Values(HandChange{"RewrittenInPlace", HandChange::none, HandChange::inPlace},
                      HandChange{"ReplacedByARename", HandChange::none, HandChange::renamedOver},
                      HandChange{"RemovedThenLinked", HandChange::unlinked, HandChange::linked},
                      HandChange{"MovedAwayThenLinked", HandChange::movedAway, HandChange::linked},
                      HandChange{"RemovedThenRenamedIn", HandChange::unlinked,
                                 HandChange::renamedOver}),
    [](const ::testing::TestParamInfo<HandChange>& param) { return param.param.name; });

TEST_F(BusOnScreenTest, TheBusShownNextIsTheOneHeardOf) {
    ASSERT_NO_FATAL_FAILURE(openDesk());
    ASSERT_NO_FATAL_FAILURE(enterRoute(1));
    term.sendKeys("6");
    ASSERT_NO_FATAL_FAILURE(waitForMainMenu());
    ASSERT_NO_FATAL_FAILURE(enterRoute(2));
    ASSERT_NO_FATAL_FAILURE(openDesk(other));
    ASSERT_NO_FATAL_FAILURE(enterRoute(other, 2));
    ASSERT_NO_FATAL_FAILURE(sellSeat(other, 4, "Eva", '1'));
    EXPECT_TRUE(term.waitUntil([&] { return showsSeat(4, "4 A"); }))
        << "the sale on the bus shown now did not reach the desk";
}

} // namespace
