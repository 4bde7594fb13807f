// On a terminal without colours (vt100, vt220) a sold seat would differ from a free one only
// by its letter: there the seat map draws sold seats and the sale counters in reverse video,
// and nothing else. A terminal with colours shows no reverse video at all.

#include "desk_test_fixture.h"

#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

using harness::BusFileSeat;
using harness::busFileText;
using harness::CellPosition;
using harness::seatCell;

struct TerminalType {
    const char* term;
    bool hasColours;
};

void PrintTo(const TerminalType& type, std::ostream* out) {
    *out << type.term;
}

const std::string routeMenuRow = std::string(7, ' ') + texts::routeMenuPrompt;

class MonochromeTest : public harness::DeskTest,
                       public ::testing::WithParamInterface<TerminalType> {
protected:
    void SetUp() override {
        DeskTest::SetUp();
        deskEnvironment["TERM"] = GetParam().term;
    }

    // The route screen is whole once its prompt stands, the last seat is drawn and the cursor
    // is back after the prompt.
    void waitForWholeRouteScreen(int lastSeat, const std::string& lastSeatText) {
        const CellPosition last = seatCell(lastSeat);
        ASSERT_TRUE(term.waitUntil([&] {
            const harness::CTerminal::Position at = term.cursor();
            return leftOfMap(10) == routeMenuRow && showsAt(last.column, last.row, lastSeatText) &&
                   at.column == 35 && at.row == 10;
        })) << "the route screen is not whole";
    }

    // Every cell of the screen is reversed exactly where the texts stand, on a terminal
    // without colours; nowhere, on one with them.
    void expectReversedOnly(const std::vector<std::pair<CellPosition, std::string>>& texts) {
        std::set<std::pair<int, int>> reversed;
        if (!GetParam().hasColours) {
            for (const auto& [at, text] : texts) {
                EXPECT_TRUE(showsAt(at.column, at.row, text))
                    << "no '" << text << "' at column " << at.column << ", row " << at.row;
                for (int offset = 0; offset < static_cast<int>(text.size()); ++offset) {
                    reversed.insert({at.column + offset, at.row});
                }
            }
        }
        for (int row = 1; row <= term.rows(); ++row) {
            for (int column = 1; column <= term.columns(); ++column) {
                EXPECT_EQ(term.reversed(column, row), reversed.contains({column, row}))
                    << "column " << column << ", row " << row << ": '" << term.text(column, row, 1)
                    << "'";
            }
        }
    }
};

// Where the seat map stands: the five counters and TOTAL, and the sold seats.
std::vector<std::pair<CellPosition, std::string>>
seatMapMarks(int students, int total, const std::vector<BusFileSeat>& sold) {
    std::vector<std::pair<CellPosition, std::string>> marks{
        {{40, 2}, "Adulto = 1"},  {{65, 2}, "Estudiante = " + std::to_string(students)},
        {{52, 2}, "Maestro = 1"}, {{52, 4}, "Ninio = 1"},
        {{40, 4}, "Insen = 1"},   {{65, 4}, "TOTAL = " + std::to_string(total)},
    };
    for (const BusFileSeat& seat : sold) {
        marks.push_back({seatCell(seat.number), std::to_string(seat.number) + " " + seat.type});
    }
    return marks;
}

TEST_P(MonochromeTest, SoldSeatsAndTheCountersStandInReverseVideoAndNothingElse) {
    // One seat of each type; seat 5 stays free between them.
    std::vector<BusFileSeat> sold{{1, 'A', "150", 1, "Ana"},
                                  {2, 'E', "127.5", 1, "Eva"},
                                  {3, 'M', "112.5", 1, "Ivo"},
                                  {4, 'N', "75", 1, "Oto"},
                                  {6, 'I', "45", 1, "Uma"}};
    writeEmptyBusFiles();
    writeFile("bux1.txt", busFileText(20, sold));
    ASSERT_NO_FATAL_FAILURE(openDesk());
    term.sendKeys("1");
    ASSERT_TRUE(term.waitForText(texts::continuePrompt));
    term.sendKeys("s");
    ASSERT_NO_FATAL_FAILURE(waitForWholeRouteScreen(20, "20 x"));
    ASSERT_NO_FATAL_FAILURE(expectReversedOnly(seatMapMarks(1, 5, sold)));
    if (GetParam().hasColours) {
        EXPECT_NE(term.background(seatCell(1).column, seatCell(1).row), std::nullopt);
    } else {
        EXPECT_EQ(term.background(seatCell(1).column, seatCell(1).row), std::nullopt)
            << "a terminal without colours was sent a colour";
    }

    // A seat sold at this desk turns reversed with its counter.
    term.sendKeys("1");
    ASSERT_TRUE(term.waitForText(texts::seatPrompt));
    term.sendLine("7");
    ASSERT_TRUE(term.waitForText(texts::namePrompt));
    term.sendLine("Lia");
    ASSERT_TRUE(term.waitForText(harness::lastTicketType));
    term.sendKeys("2");
    ASSERT_TRUE(term.waitForText("Vender boleto 7 (s/n)"));
    term.sendKeys("s");
    sold.push_back({7, 'E', "127.5", 1, "Lia"});
    ASSERT_NO_FATAL_FAILURE(waitForWholeRouteScreen(7, "7 E"));
    ASSERT_NO_FATAL_FAILURE(expectReversedOnly(seatMapMarks(2, 6, sold)));
    EXPECT_EQ(busFile(1), busFileText(20, sold));

    term.sendKeys("6");
    ASSERT_NO_FATAL_FAILURE(waitForMainMenu());
    term.sendKeys("6");
    ASSERT_TRUE(term.waitForText(texts::farewell));
    EXPECT_EQ(lastKeyAndExit(), 0);
}

INSTANTIATE_TEST_SUITE_P(Terminals, MonochromeTest,
                         ::testing::Values(TerminalType{"vt100", false},
                                           TerminalType{"vt220", false},
                                           TerminalType{"xterm-256color", true}),
                         [](const ::testing::TestParamInfo<TerminalType>& type) {
                             std::string name = type.param.term;
                             std::erase(name, '-');
                             return name;
                         });

} // namespace
