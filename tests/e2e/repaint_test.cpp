// Another program writing on the clerk's terminal (`wall`, `write`) leaves its text over the
// desk's screen, which curses knows nothing of. Ctrl-L, and a key no menu entry has, paint the
// whole screen anew; the desk's screen then reads back exactly as it stood before.

#include "desk_test_fixture.h"

#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace {

using harness::ansiOf;
using harness::CTerminal;
using harness::PaletteColour;
using harness::panelLastCell;
// For the table outside the fixture that names its prompts.
using Desk = harness::DeskTest;

// What `wall` writes: a bell, the sender, the message, each line ended by the terminal's own
// line end. From the lower rows it scrolls the terminal.
constexpr char wallMessage[] =
    "\r\n\a\r\nBroadcast message from root@taquilla (pts/7) (Tue Dec 22 08:00:00 2026):\r\n"
    "\r\nSe reinicia el servidor a las 14:00, guarden su trabajo\r\n\r\n";

struct Repaint {
    const char* name;
    // From the main menu: keys and what to wait for after each (nothing, for a key typed into
    // a line).
    std::vector<std::pair<std::string, std::string>> steps;
    // The screen is whole once this row (left of the seat map) reads so and the cursor stands
    // where the screen leaves it.
    int lastRow;
    std::string lastRowText;
    CTerminal::Position cursor;
    bool seatPanel;
    std::string key;
    // A key the screen takes afterwards, and what it brings.
    std::pair<std::string, std::string> then;
};

void PrintTo(const Repaint& repaint, std::ostream* out) {
    *out << repaint.name;
}

const std::vector<std::pair<std::string, std::string>> intoRoute{{"1", texts::continuePrompt},
                                                                 {"s", texts::routeMenuPrompt}};

std::vector<std::pair<std::string, std::string>>
intoRouteAnd(std::vector<std::pair<std::string, std::string>> more) {
    std::vector<std::pair<std::string, std::string>> steps = intoRoute;
    steps.insert(steps.end(), more.begin(), more.end());
    return steps;
}

const std::string mainMenuRow = std::string(29, ' ') + texts::mainMenuPrompt;
const std::string routeMenuRow = std::string(7, ' ') + texts::routeMenuPrompt;

class RepaintTest : public harness::DeskTest, public ::testing::WithParamInterface<Repaint> {
protected:
    bool isWhole(const Repaint& repaint) const {
        const CTerminal::Position at = term.cursor();
        return leftOfMap(repaint.lastRow) == repaint.lastRowText &&
               at.column == repaint.cursor.column && at.row == repaint.cursor.row &&
               term.background(panelLastCell.column, panelLastCell.row) ==
                   (repaint.seatPanel ? std::optional<int>(ansiOf(PaletteColour::blue))
                                      : std::nullopt);
    }
};

TEST_P(RepaintTest, WipesWhatAnotherProgramWroteOverTheScreen) {
    const Repaint& repaint = GetParam();
    writeEmptyBusFiles();
    ASSERT_NO_FATAL_FAILURE(openDesk());
    for (const auto& [keys, awaited] : repaint.steps) {
        term.sendKeys(keys);
        if (!awaited.empty()) {
            ASSERT_TRUE(term.waitForText(awaited));
        }
    }
    ASSERT_TRUE(term.waitUntil([&] { return isWhole(repaint); })) << "the screen is not whole";
    const CTerminal::Snapshot shown = term.snapshot();

    term.writeBesideTheProgram(wallMessage);
    ASSERT_TRUE(term.waitForText("Se reinicia el servidor"));
    ASSERT_FALSE(term.snapshot() == shown) << "the message did not show";

    term.sendKeys(repaint.key);
    EXPECT_TRUE(term.waitUntil([&] { return term.snapshot() == shown; }))
        << "the screen is not as it was before the message";

    term.sendKeys(repaint.then.first);
    EXPECT_TRUE(term.waitForText(repaint.then.second));
}

INSTANTIATE_TEST_SUITE_P(
    Screens, RepaintTest,
    ::testing::Values(Repaint{"MainMenuCtrlL",
                              {},
                              20,
                              mainMenuRow,
                              {40, 20},
                              false,
                              "\x0c",
                              {"1", texts::continuePrompt}},
                      Repaint{"MainMenuKeyNoEntryHas",
                              {},
                              20,
                              mainMenuRow,
                              {40, 20},
                              false,
                              "x",
                              {"1", texts::continuePrompt}},
                      Repaint{"RouteScreenCtrlL",
                              intoRoute,
                              10,
                              routeMenuRow,
                              {35, 10},
                              true,
                              "\x0c",
                              {"3", texts::seatMapViewPrompt}},
                      Repaint{"RouteScreenKeyNoEntryHas",
                              intoRoute,
                              10,
                              routeMenuRow,
                              {35, 10},
                              true,
                              "7",
                              {"3", texts::seatMapViewPrompt}},
                      Repaint{"RouteScreenEsc",
                              intoRoute,
                              10,
                              routeMenuRow,
                              {35, 10},
                              true,
                              "\x1b",
                              {"3", texts::seatMapViewPrompt}},
                      Repaint{"SeatMapViewCtrlL",
                              intoRouteAnd({{"3", texts::seatMapViewPrompt}}),
                              2,
                              texts::seatMapViewPrompt,
                              {27, 2},
                              true,
                              "\x0c",
                              {" ", texts::routeMenuPrompt}},
                      // What was typed stays typed.
                      Repaint{"SeatPromptCtrlL",
                              intoRouteAnd({{"1", texts::seatPrompt}, {"1", ""}}),
                              2,
                              "1",
                              {2, 2},
                              true,
                              "\x0c",
                              {"2\r", texts::namePrompt}},
                      Repaint{"TypeMenuCtrlL",
                              intoRouteAnd({{"1", texts::seatPrompt},
                                            {"2\r", texts::namePrompt},
                                            {"Ana\r", harness::lastTicketType}}),
                              11,
                              harness::lastTicketType,
                              {1, 12},
                              true,
                              "\x0c",
                              {"1", "Vender boleto 2 (s/n)"}}),
    [](const ::testing::TestParamInfo<Repaint>& repaint) {
        return std::string(repaint.param.name);
    });

} // namespace
