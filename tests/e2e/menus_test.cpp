// Whole sessions at the desk's two menus: where their texts stand, what each key does, and how
// a run ends when the clerk leaves, when the desk is killed and when the terminal goes away.

#include "desk_test_fixture.h"
#include "piped_run.h"

#include <csignal>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

using namespace bus;

namespace {

using harness::ansiOf;
using harness::busCapacities;
using harness::busFileName;
using harness::BusFileSeat;
using harness::busFileText;
using harness::CTerminal;
using harness::keyName;
using harness::panelLastCell;
using enum harness::PaletteColour;

const std::string menuTitle = "                    tome la opcion que prefiera";

const char* const mainMenuBox[] = {
    " |=======================================|", " |            1.  Merida                 |",
    " |            2.  Pomuch                 |", " |            3.  Chetumal               |",
    " |            4.  IXTA                   |", " |            5.  Campeche               |",
    " |            6.  salir                  |", " |=======================================|",
};

// Rows 1 to 10 of the route screen, left of the seat map.
const char* const routeMenuLines[] = {
    "   =====================================",
    "             1. Vender Boleto",
    "             2. Cancelar Boleto",
    "             3. Mostrar camion",
    "             4. Boletos vendidos",
    "             5. Reporte de ventas",
    "             6. salir",
    "   =====================================",
    "",
    "       <Presiona numero de opcion>",
};

// The five sold counters as the seat map shows them, and their TOTAL.
struct Counters {
    int adults = 0;
    int students = 0;
    int teachers = 0;
    int children = 0;
    int insen = 0;
};

// Text expected at a place on the screen.
struct Cell {
    int column;
    int row;
    std::string text;
};

std::string blanks(std::size_t count) {
    return std::string(count, ' ');
}

// Where the screen first shows something else than the cells; empty when it agrees.
std::string differs(const CTerminal& terminal, const std::vector<Cell>& cells) {
    for (const Cell& cell : cells) {
        const std::string shown =
            terminal.text(cell.column, cell.row, static_cast<int>(cell.text.size()));
        if (shown != cell.text) {
            return "column " + std::to_string(cell.column) + ", row " + std::to_string(cell.row) +
                   " shows \"" + shown + "\" instead of \"" + cell.text + "\"";
        }
    }
    return {};
}

// The main menu, whole: title, box and prompt, and nothing else.
std::vector<Cell> mainMenu() {
    std::vector<std::string> rows(25);
    rows[0] = menuTitle;
    for (int index = 0; index < 8; ++index) {
        rows[9 + index] = blanks(19) + mainMenuBox[index];
    }
    rows[19] = blanks(29) + "OPCION =  ";
    std::vector<Cell> cells;
    for (int row = 1; row <= 25; ++row) {
        const std::string& text = rows[row - 1];
        cells.push_back({1, row, text + blanks(80 - text.size())});
    }
    return cells;
}

// The route menu down the left and the seat map on the right, with the map's counters still
// standing on the menu's rows 2 and 4, and the panel drawn to its last cell.
std::vector<Cell> routeScreen(const Counters& sold) {
    std::vector<Cell> cells;
    for (int row = 1; row <= 25; ++row) {
        const std::string line = row <= 10 ? routeMenuLines[row - 1] : "";
        // Left of the seat panel, and of the counters on rows 2 and 4.
        const std::size_t width = row == 2 || row == 4 ? 39 : 43;
        cells.push_back({1, row, line + blanks(width - line.size())});
    }
    const int total = sold.adults + sold.students + sold.teachers + sold.children + sold.insen;
    cells.push_back({40, 2, "Adulto = " + std::to_string(sold.adults)});
    cells.push_back({52, 2, "Maestro = " + std::to_string(sold.teachers)});
    cells.push_back({65, 2, "Estudiante = " + std::to_string(sold.students)});
    cells.push_back({40, 4, "Insen = " + std::to_string(sold.insen)});
    cells.push_back({52, 4, "Ninio = " + std::to_string(sold.children)});
    cells.push_back({65, 4, "TOTAL = " + std::to_string(total)});
    return cells;
}

class MenusTest : public harness::DeskTest {
protected:
    // Waits for the screen to show the cells; a fatal failure says where it did not.
    void expectScreen(CTerminal& terminal, const std::vector<Cell>& cells, bool seatPanel = false) {
        const auto agrees = [&] {
            // The panel's last cell is drawn after every seat.
            return differs(terminal, cells).empty() &&
                   (!seatPanel ||
                    terminal.background(panelLastCell.column, panelLastCell.row) == ansiOf(blue));
        };
        if (!terminal.waitUntil(agrees)) {
            const std::string where = differs(terminal, cells);
            // The fixture shows its own terminal's screen at the first failure.
            FAIL() << (where.empty() ? "the seat panel is not drawn" : where)
                   << (&terminal == &term ? "" : "\n" + terminal.screenDump());
        }
    }

    void expectMainMenu(CTerminal& terminal) {
        ASSERT_NO_FATAL_FAILURE(expectScreen(terminal, mainMenu()));
        // Each box line begins with a blank, so its bar stands at column 21.
        for (int row = 10; row <= 17; ++row) {
            EXPECT_EQ(terminal.text(20, row, 2), " |") << "row " << row;
        }
    }

    void expectRouteScreen(CTerminal& terminal, const Counters& sold,
                           const std::vector<Cell>& seats = {}) {
        std::vector<Cell> cells = routeScreen(sold);
        cells.insert(cells.end(), seats.begin(), seats.end());
        ASSERT_NO_FATAL_FAILURE(expectScreen(terminal, cells, true));
        EXPECT_EQ(terminal.background(40, 2), ansiOf(green));
    }

    // From the main menu: a route's panel, then its continue prompt.
    void showPanel(CTerminal& terminal, int route, const std::vector<Cell>& panel = {}) {
        terminal.sendKeys(std::to_string(route));
        std::vector<Cell> cells = panel;
        cells.push_back({1, 20, blanks(24) + "desea continuar S/N    " + blanks(33)});
        ASSERT_NO_FATAL_FAILURE(expectScreen(terminal, cells));
    }
};

TEST_F(MenusTest, AClerksRoundThroughTheMainMenuAndARoute) {
    writeEmptyBusFiles();
    ASSERT_NO_FATAL_FAILURE(openDesk());
    ASSERT_NO_FATAL_FAILURE(expectMainMenu(term));

    // Keys no entry has leave the menu as it was; every route's panel is turned down by any
    // answer but a lower-case 's'.
    term.sendKeys("x");
    term.sendKeys("0");
    term.sendKeys("9");
    const struct {
        int route;
        const char* busId;
        const char* destination;
        char answer;
    } refusals[] = {
        {1, "bux1", "Merida", 'S'}, {2, "bux2", "pomuch", 'n'},   {3, "bux3", "chetumal", 'N'},
        {4, "bux4", "IXTA", '\r'},  {5, "bux5", "campeche", ' '},
    };
    for (const auto& refusal : refusals) {
        SCOPED_TRACE("route " + std::to_string(refusal.route) + ", answer " +
                     keyName(std::string(1, refusal.answer)));
        ASSERT_NO_FATAL_FAILURE(
            showPanel(term, refusal.route,
                      {{1, 3, std::string("| Camion       : ") + refusal.busId + " "},
                       {1, 4, std::string("| Destino      : ") + refusal.destination + " "}}));
        term.sendKeys(std::string(1, refusal.answer));
        ASSERT_NO_FATAL_FAILURE(expectMainMenu(term));
    }

    ASSERT_NO_FATAL_FAILURE(showPanel(term, 1));
    term.sendKeys("s");
    ASSERT_NO_FATAL_FAILURE(expectRouteScreen(term, {}, {{45, 7, "1 x"}, {69, 21, "20 x"}}));

    // Keys no entry has only redraw: the route menu still takes the next choice.
    term.sendKeys("7");
    term.sendKeys("a");
    term.sendKeys("3");
    ASSERT_NO_FATAL_FAILURE(expectScreen(term,
                                         {{1, 1, blanks(39)},
                                          {1, 2, "Press any key to continue " + blanks(13)},
                                          {1, 3, blanks(39)},
                                          {40, 2, "Adulto = 0"},
                                          {45, 7, "1 x"},
                                          {69, 21, "20 x"}},
                                         true));
    term.sendKeys("q");
    ASSERT_NO_FATAL_FAILURE(expectRouteScreen(term, {}));

    ASSERT_NO_FATAL_FAILURE(sellSeat(2, "Luis", '2'));
    ASSERT_NO_FATAL_FAILURE(expectRouteScreen(term, {.students = 1}, {{51, 7, "2 E"}}));
    EXPECT_EQ(term.background(51, 7), ansiOf(cyan));
    // Saved at once, before the route screen came back.
    const BusFileSeat luis{2, 'E', "127.5", 1, "Luis"};
    EXPECT_EQ(busFile(1), busFileText(20, {luis}));
    ASSERT_NO_FATAL_FAILURE(sellSeat(11, "Marta", '1'));
    const Counters twoSold{.adults = 1, .students = 1};
    ASSERT_NO_FATAL_FAILURE(expectRouteScreen(term, twoSold, {{45, 17, "11 A"}}));
    const BusFileSeat marta{11, 'A', "150", 1, "Marta"};
    EXPECT_EQ(busFile(1), busFileText(20, {luis, marta}));

    // The list waits for its own key before the route menu comes back; so does the report.
    const struct {
        char key;
        const char* lastLine;
    } views[] = {
        {'4', "TOTAL                  277.5"},
        {'5', "|DINERO TOTAL                   277.5"},
    };
    for (const auto& view : views) {
        SCOPED_TRACE(std::string("entry ") + view.key);
        term.sendKeys(std::string(1, view.key));
        ASSERT_TRUE(term.waitForText(view.lastLine));
        // The route menu's prompt, below the view's last line, is erased after it.
        EXPECT_TRUE(term.waitUntil([&] {
            return term.screenText().find(texts::routeMenuPrompt) == std::string::npos;
        })) << "the route menu stays beside the view";
        term.sendKeys("q");
        ASSERT_NO_FATAL_FAILURE(expectRouteScreen(term, twoSold));
    }

    // Out to the main menu and back in: the sales are still there.
    term.sendKeys("6");
    ASSERT_NO_FATAL_FAILURE(expectMainMenu(term));
    ASSERT_NO_FATAL_FAILURE(showPanel(term, 1,
                                      {{1, 15, "|    DINERO TOTAL              277.5 "},
                                       {1, 16, "|    asientos ocupados         2 "}}));
    term.sendKeys("s");
    ASSERT_NO_FATAL_FAILURE(expectRouteScreen(term, twoSold, {{51, 7, "2 E"}, {45, 17, "11 A"}}));

    ASSERT_NO_FATAL_FAILURE(leaveDesk());
    EXPECT_EQ(busFile(1), busFileText(20, {luis, marta}));
    for (int route = 2; route <= 5; ++route) {
        EXPECT_EQ(busFile(route), busFileText(busCapacities[route - 1])) << busFileName(route);
    }
}

TEST_F(MenusTest, ConfirmedSaleAndCancellationOutliveAKilledDesk) {
    writeEmptyBusFiles();
    ASSERT_NO_FATAL_FAILURE(openDesk());
    ASSERT_NO_FATAL_FAILURE(enterRoute(1));
    ASSERT_NO_FATAL_FAILURE(sellSeat(5, "Ana", '1'));
    ASSERT_NO_FATAL_FAILURE(expectRouteScreen(term, {.adults = 1}, {{69, 7, "5 A"}}));
    term.signal(SIGKILL);
    const auto killed = term.waitForExit();
    ASSERT_TRUE(killed.has_value());
    EXPECT_EQ(killed->signal, SIGKILL);
    EXPECT_EQ(busFile(1), busFileText(20, {{5, 'A', "150", 1, "Ana"}}));
    EXPECT_TRUE(busFile(1).starts_with("A= 1\n"));

    // The next desk opens at once (the lock died with the first one) and shows the sale.
    CTerminal next;
    ASSERT_NO_FATAL_FAILURE(openDesk(next));
    ASSERT_NO_FATAL_FAILURE(showPanel(next, 1, {{1, 16, "|    asientos ocupados         1 "}}));
    next.sendKeys("s");
    ASSERT_NO_FATAL_FAILURE(expectRouteScreen(next, {.adults = 1}, {{69, 7, "5 A"}}));

    next.sendKeys("2");
    ASSERT_TRUE(next.waitForText(texts::seatPrompt));
    next.sendLine("5");
    ASSERT_TRUE(next.waitForText(texts::answerHint));
    next.sendKeys("s");
    ASSERT_NO_FATAL_FAILURE(expectRouteScreen(next, {}, {{69, 7, "5 x"}}));
    next.signal(SIGKILL);
    const auto killedAgain = next.waitForExit();
    ASSERT_TRUE(killedAgain.has_value());
    EXPECT_EQ(killedAgain->signal, SIGKILL);
    EXPECT_EQ(busFile(1), busFileText(20));
    expectNoTemporaryFiles();
}

TEST_F(MenusTest, BusWhoseFileCannotBeSavedTakesNoChangeButShowsItsViews) {
    writeEmptyBusFiles();
    std::filesystem::remove(pathOf("bux3.txt"));
    std::filesystem::create_directory(pathOf("bux3.txt"));
    passStartUp();
    ASSERT_TRUE(term.waitForText(
        "El archivo bux3.txt no es un archivo normal; no se leera ni se guardara sobre el"));
    term.sendKeys("\r");
    ASSERT_NO_FATAL_FAILURE(expectMainMenu(term));
    ASSERT_NO_FATAL_FAILURE(enterRoute(3));

    for (const char* key : {"1", "2"}) {
        SCOPED_TRACE(key);
        term.sendKeys(key);
        // One line of 81 characters: the terminal wraps its last letter.
        ASSERT_TRUE(term.waitForText("no se vende ni se cancela en este camio"));
        EXPECT_EQ(term.row(1) + term.row(2), "El archivo bux3.txt no se puede guardar; no se "
                                             "vende ni se cancela en este camion");
        EXPECT_EQ(term.screenText().find(texts::seatPrompt), std::string::npos);
        term.sendKeys(" ");
        ASSERT_NO_FATAL_FAILURE(waitForRouteScreen());
    }
    // Its views still work; nothing of what the file holds is known, so every seat is held.
    term.sendKeys("3");
    ASSERT_TRUE(term.waitForText(texts::seatMapViewPrompt));
    EXPECT_EQ(term.text(45, 7, 3), "1 ?");
    EXPECT_EQ(term.text(65, 4, 10), "TOTAL = 10");
    term.sendKeys(" ");
    ASSERT_NO_FATAL_FAILURE(waitForRouteScreen());

    term.sendKeys("6");
    ASSERT_NO_FATAL_FAILURE(expectMainMenu(term));
    term.sendKeys("6");
    ASSERT_TRUE(term.waitForText(texts::farewell));
    EXPECT_EQ(term.row(1), "Error al guardar el archivo: bux3.txt (no es un archivo normal)");
    EXPECT_EQ(lastKeyAndExit(), 1);
    EXPECT_TRUE(std::filesystem::is_directory(pathOf("bux3.txt")));
    for (const int route : {1, 2, 4, 5}) {
        EXPECT_EQ(busFile(route), busFileText(busCapacities[route - 1])) << busFileName(route);
    }
}

// The file cannot take the change at the moment of 's': a folder stands where the bus's lock
// file goes by then, so the lock cannot be taken and nothing may be written (a real failure,
// not an injected one).
struct FailedChange {
    const char* name;
    std::vector<BusFileSeat> before;
    char dialogueKey;
    const char* confirmation;
    const char* notMade;
};

void PrintTo(const FailedChange& change, std::ostream* out) {
    *out << change.name;
}

class FailedChangeTest : public MenusTest, public ::testing::WithParamInterface<FailedChange> {};

TEST_P(FailedChangeTest, ChangeThatCannotBeSavedIsNotMade) {
    const FailedChange& change = GetParam();
    writeEmptyBusFiles();
    writeFile("bux1.txt", busFileText(20, change.before));
    ASSERT_NO_FATAL_FAILURE(openDesk());
    ASSERT_NO_FATAL_FAILURE(enterRoute(1));
    // Seat 4, to Wendy as an adult when it is a sale, up to the confirmation.
    const auto askForTheChange = [&] {
        term.sendKeys(std::string(1, change.dialogueKey));
        ASSERT_TRUE(term.waitForText(texts::seatPrompt));
        term.sendLine("4");
        if (change.dialogueKey == '1') {
            ASSERT_TRUE(term.waitForText(texts::namePrompt));
            term.sendLine("Wendy");
            ASSERT_TRUE(term.waitForText(harness::lastTicketType));
            term.sendKeys("1");
        }
        ASSERT_TRUE(term.waitForText(change.confirmation));
    };
    ASSERT_NO_FATAL_FAILURE(askForTheChange());
    // The journal is the one file a commit writes that nothing else checks first.
    std::filesystem::create_directory(pathOf("movimientos.csv"));
    term.sendKeys("s");

    ASSERT_TRUE(term.waitForText(change.notMade));
    EXPECT_EQ(term.row(1),
              "Error al guardar el archivo: movimientos.csv (no es un archivo normal)");
    EXPECT_EQ(term.row(2), change.notMade);
    EXPECT_EQ(term.row(3), "");
    EXPECT_EQ(term.screenText().find(texts::routeMenuPrompt), std::string::npos)
        << "the desk went on without the clerk's key";
    term.sendKeys(" ");
    // The route screen shows the bus as it was, not the change.
    const bool sold = !change.before.empty();
    ASSERT_NO_FATAL_FAILURE(
        expectRouteScreen(term, {.adults = sold ? 1 : 0}, {{63, 7, sold ? "4 A" : "4 x"}}));
    expectNoTemporaryFiles();

    EXPECT_EQ(busFile(1), busFileText(20, change.before));

    // Once the journal can be written again, the same change goes through.
    std::filesystem::remove(pathOf("movimientos.csv"));
    ASSERT_NO_FATAL_FAILURE(askForTheChange());
    term.sendKeys("s");
    ASSERT_NO_FATAL_FAILURE(
        expectRouteScreen(term, {.adults = sold ? 0 : 1}, {{63, 7, sold ? "4 x" : "4 A"}}));
    EXPECT_EQ(busFile(1),
              busFileText(20, sold ? std::vector<BusFileSeat>{}
                                   : std::vector<BusFileSeat>{{4, 'A', "150", 1, "Wendy"}}));
}

INSTANTIATE_TEST_SUITE_P(
    AtTheConfirmation, FailedChangeTest,
    ::testing::Values(FailedChange{"Sale", {}, '1', "Vender boleto 4 (s/n)", texts::saleNotMade},
                      FailedChange{"Cancellation",
                                   {{4, 'A', "150", 1, "Wendy"}},
                                   '2',
                                   "Cancelar boleto 4 (s/n)",
                                   texts::cancellationNotMade}),
    [](const ::testing::TestParamInfo<FailedChange>& param) { return param.param.name; });

// How the run is ended from outside, and where the desk stands then.
enum class Place { mainMenu, continuePrompt, routeMenu };

struct OutsideEnd {
    const char* name;
    Place place;
    int signalNumber; // 0: the terminal is closed
};

// Names the case in the test's output.
void PrintTo(const OutsideEnd& how, std::ostream* out) {
    *out << how.name;
}

class MenusEndTest : public MenusTest, public ::testing::WithParamInterface<OutsideEnd> {};

TEST_P(MenusEndTest, EndsThroughTheNormalShutdownWithEverythingSaved) {
    const OutsideEnd& how = GetParam();
    writeEmptyBusFiles();
    ASSERT_NO_FATAL_FAILURE(openDesk());
    ASSERT_NO_FATAL_FAILURE(enterRoute(2));
    ASSERT_NO_FATAL_FAILURE(sellSeat(1, "Nico", '1'));
    if (how.place != Place::routeMenu) {
        term.sendKeys("6");
        ASSERT_NO_FATAL_FAILURE(expectMainMenu(term));
    }
    if (how.place == Place::continuePrompt) {
        ASSERT_NO_FATAL_FAILURE(showPanel(term, 3));
    }
    ino_t inodes[5];
    for (int route = 1; route <= 5; ++route) {
        inodes[route - 1] = identityOf(busFileName(route)).inode;
    }
    const std::size_t ending = term.mark();

    if (how.signalNumber == 0) {
        term.closeTerminal();
    } else {
        term.signal(how.signalNumber);
    }
    const auto end = term.waitForExit();
    ASSERT_TRUE(end.has_value()) << "the desk did not end";
    EXPECT_EQ(end->signal, 0);
    EXPECT_EQ(end->exitCode, 0);

    // The shutdown wrote every file anew, not only the one the sale saved.
    for (int route = 1; route <= 5; ++route) {
        EXPECT_NE(identityOf(busFileName(route)).inode, inodes[route - 1]) << busFileName(route);
        const std::vector<BusFileSeat> sold =
            route == 2 ? std::vector<BusFileSeat>{{1, 'A', "300", 1, "Nico"}}
                       : std::vector<BusFileSeat>{};
        EXPECT_EQ(busFile(route), busFileText(busCapacities[route - 1], sold))
            << busFileName(route);
    }
    if (how.signalNumber != 0) {
        EXPECT_NE(term.bytesSince(ending).find(texts::farewell), std::string::npos);
        EXPECT_FALSE(term.onAlternateScreen());
        EXPECT_TRUE(term.echoesAndEditsLines()) << "the terminal was not given back";
        EXPECT_NE(term.screenText().find("Destruyendo bux1..."), std::string::npos);
    }
}

INSTANTIATE_TEST_SUITE_P(
    FromOutside, MenusEndTest,
    ::testing::Values(OutsideEnd{"HangUpAtTheMainMenu", Place::mainMenu, SIGHUP},
                      OutsideEnd{"TerminationInTheRouteMenu", Place::routeMenu, SIGTERM},
                      OutsideEnd{"InterruptAtTheContinuePrompt", Place::continuePrompt, SIGINT},
                      OutsideEnd{"TerminalClosedAtTheMainMenu", Place::mainMenu, 0},
                      OutsideEnd{"TerminalClosedInTheRouteMenu", Place::routeMenu, 0}),
    [](const ::testing::TestParamInfo<OutsideEnd>& param) { return param.param.name; });

TEST_F(MenusTest, ScriptThroughAPipeSellsASeatAndEnds) {
    writeEmptyBusFiles();
    const harness::PipedRun run =
        harness::runPiped(TAQUILLA_BINARY, {}, " 1s12\nLuis\n1s66 ", workDir());
    ASSERT_TRUE(run.end.has_value()) << "the desk did not end:\n" << run.output;
    EXPECT_EQ(run.end->signal, 0);
    EXPECT_EQ(run.end->exitCode, 0) << run.errors;
    EXPECT_EQ(busFile(1), busFileText(20, {{2, 'A', "150", 1, "Luis"}}));
    EXPECT_TRUE(busFile(1).starts_with("A= 1\n"));
    EXPECT_NE(busFile(1).find("\n2 A 150 1 Luis\n"), std::string::npos);
    for (int route = 2; route <= 5; ++route) {
        EXPECT_EQ(busFile(route), busFileText(busCapacities[route - 1])) << busFileName(route);
    }
    EXPECT_NE(run.output.find("Del tipo........... ADULTO"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find(texts::farewell), std::string::npos) << run.output;
    EXPECT_TRUE(run.output.ends_with("Destruyendo bux1...")) << run.output;
}

} // namespace
