/*
 * Drives a running desk through a terminal and sets up or inspects the bus files in its folder. A
 * step sends keys, then waits for the text or screen that shows the desk has moved on, so the next
 * keys meet the menu they are meant for. Steps that exist twice pass the fixture's own term to the
 * overload that takes a terminal, where the work is done. An ASSERT leaves only the function it
 * stands in, so a step built on another wraps it in ASSERT_NO_FATAL_FAILURE to stop as well.
 */
#include "desk_test_fixture.h"

#include "bus/ticket_type.h"

#include <filesystem>
#include <optional>
#include <sstream>

using namespace bus;

namespace harness {

namespace {

// The seat panel starts at column 44; the menus write left of it.
constexpr int leftOfPanel = 43;

// The main menu's prompt on row 20 and no seat panel left below it.
bool showsMainMenu(const CTerminal& terminal) {
    // Coming from a route, the panel's blue is erased after the prompt's row.
    return terminal.row(20) == std::string(29, ' ') + texts::mainMenuPrompt &&
           terminal.background(panelLastCell.column, panelLastCell.row) == std::nullopt;
}

// The route menu's prompt on row 10, nothing left of the seat panel below it, and the panel's
// last cell.
bool showsRouteScreen(const CTerminal& terminal) {
    // The whole width up to column 43 is compared, blanks included, so leftovers of a longer text
    // after the prompt keep the screen from counting as ready.
    if (terminal.text(1, 10, leftOfPanel) !=
        paddedTo(std::string(7, ' ') + texts::routeMenuPrompt, leftOfPanel)) {
        return false;
    }
    // What a dialogue wrote below the menu is erased after the prompt's row.
    for (int row = 11; row <= terminal.rows(); ++row) {
        if (terminal.text(1, row, leftOfPanel) != std::string(leftOfPanel, ' ')) {
            return false;
        }
    }
    return terminal.background(panelLastCell.column, panelLastCell.row) ==
           ansiOf(PaletteColour::blue);
}

} // namespace

// Builds all seats as free, lays the listed ones over them and counts those by type. The counters
// head the file but depend on every listed seat, so nothing is written until the counting is done.
// A free seat 2 becomes the line "2 x 0 0 x".
std::string busFileText(int capacity, const std::vector<BusFileSeat>& soldSeats) {
    std::vector<BusFileSeat> seats;
    for (int number = 1; number <= capacity; ++number) {
        seats.push_back({number, 'x', "0", 0, "x"});
    }
    SoldCounters sold;
    for (const BusFileSeat& seat : soldSeats) {
        // Seat numbers start at 1 and the vector at 0. The number is not checked, so it must lie
        // between 1 and capacity.
        seats[seat.number - 1] = seat;
        // A letter that belongs to no ticket type leaves the counters as they are; the seat's line
        // is still written as given.
        if (const TicketType* type = ticketTypeByLetter(seat.type)) {
            // Each ticket type holds a pointer to its own member of SoldCounters, so one line
            // serves all types without a switch.
            ++(sold.*type->soldCounter);
        }
    }
    std::ostringstream text;
    for (const TicketType& type : ticketTypes) {
        text << type.letter << "= " << sold.*type.soldCounter << '\n';
    }
    for (const BusFileSeat& seat : seats) {
        text << seat.number << ' ' << seat.type << ' ' << seat.price << ' ' << seat.occupied << ' '
             << seat.name << '\n';
    }
    return text.str();
}

std::string busFileName(int route) {
    return "bux" + std::to_string(route) + ".txt";
}

std::string keyName(const std::string& key) {
    if (key == "\r") {
        return "Enter";
    }
    if (key == " ") {
        return "Space";
    }
    return key;
}

void DeskTest::writeEmptyBusFiles() const {
    for (int route = 1; route <= 5; ++route) {
        writeFile(busFileName(route), busFileText(busCapacities[route - 1]));
    }
}

void DeskTest::openDesk() {
    openDesk(term);
}

void DeskTest::passStartUp() {
    startDesk();
    ASSERT_TRUE(term.waitForText(texts::startUpPrompt));
    term.sendKeys("\r");
}

void DeskTest::enterRoute(int route) {
    enterRoute(term, route);
}

void DeskTest::chooseTicket(int seat, const std::string& typedName, const std::string& typeKey) {
    chooseTicket(term, seat, typedName, typeKey);
}

void DeskTest::sellSeat(int seat, const std::string& name, char typeKey) {
    sellSeat(term, seat, name, typeKey);
}

void DeskTest::leaveDesk() {
    leaveDesk(term);
}

// The desk runs in workDir(), so a desk on a second terminal works on the same bus files as the
// first.
void DeskTest::openDesk(CTerminal& terminal) {
    terminal.start(TAQUILLA_BINARY, {}, workDir(), deskEnvironment);
    ASSERT_TRUE(terminal.waitForText(texts::startUpPrompt));
    terminal.sendKeys("\r");
    ASSERT_NO_FATAL_FAILURE(waitForMainMenu(terminal));
}

void DeskTest::enterRoute(CTerminal& terminal, int route) {
    terminal.sendKeys(std::to_string(route));
    ASSERT_TRUE(terminal.waitForText(texts::continuePrompt));
    terminal.sendKeys("s");
    ASSERT_NO_FATAL_FAILURE(waitForRouteScreen(terminal));
}

// The menu choice and the ticket type go out as bare keys, the seat and the name as lines. Nothing
// here checks the values, so a test can type a seat or name the desk should refuse; the wait for
// the next prompt then fails.
void DeskTest::chooseTicket(CTerminal& terminal, int seat, const std::string& typedName,
                            const std::string& typeKey) {
    terminal.sendKeys("1");
    ASSERT_TRUE(terminal.waitForText(texts::seatPrompt));
    terminal.sendLine(std::to_string(seat));
    ASSERT_TRUE(terminal.waitForText(texts::namePrompt));
    terminal.sendLine(typedName);
    ASSERT_TRUE(terminal.waitForText(harness::lastTicketType));
    terminal.sendKeys(typeKey);
}

// typeKey must be the key of a ticket type: the type found for it is used below without a null
// check.
void DeskTest::sellSeat(CTerminal& terminal, int seat, const std::string& name, char typeKey) {
    ASSERT_NO_FATAL_FAILURE(chooseTicket(terminal, seat, name, std::string(1, typeKey)));
    ASSERT_TRUE(terminal.waitForText(texts::answerHint));
    terminal.sendKeys("s");
    // The route screen comes back over the sale's own seat map, and curses sends only what
    // changed: the panel's last cell may not come again, the sold seat's cell does.
    const CellPosition cell = seatCell(seat);
    // Seat 12 sold with a type of letter A is looked for as "12 A", four cells from the seat's
    // position.
    const std::string sold = std::to_string(seat) + " " + ticketTypeByKey(typeKey)->letter;
    // Both conditions are tested on one look at the screen; two separate waits could each be met
    // by a different screen.
    ASSERT_TRUE(terminal.waitUntil([&] {
        return showsRouteScreen(terminal) &&
               terminal.text(cell.column, cell.row, static_cast<int>(sold.size())) == sold;
    })) << "no route screen with seat "
        << seat << " shown as '" << sold << "'";
}

void DeskTest::cancelSeat(CTerminal& terminal, int seat) {
    terminal.sendKeys("2");
    ASSERT_TRUE(terminal.waitForText(texts::seatPrompt));
    terminal.sendLine(std::to_string(seat));
    // The seat number is part of the awaited text, so a question about seat 4 when 3 was typed is
    // not confirmed.
    ASSERT_TRUE(terminal.waitForText(texts::cancelQuestion + std::to_string(seat)));
    terminal.sendKeys("s");
    ASSERT_NO_FATAL_FAILURE(waitForRouteScreen(terminal));
}

// The key 6 leaves the route menu first and the desk second. The wait between them makes sure the
// second one reaches the main menu.
void DeskTest::leaveDesk(CTerminal& terminal) {
    terminal.sendKeys("6");
    ASSERT_NO_FATAL_FAILURE(waitForMainMenu(terminal));
    terminal.sendKeys("6");
    ASSERT_TRUE(terminal.waitForText(texts::farewell));
    terminal.sendKeys(" ");
    const auto end = terminal.waitForExit();
    // Without an exit there is no status to read, so this check must come before end is
    // dereferenced.
    ASSERT_TRUE(end.has_value());
    EXPECT_EQ(end->exitCode, 0);
}

void DeskTest::waitForMainMenu() {
    waitForMainMenu(term);
}

void DeskTest::waitForMainMenu(CTerminal& terminal) {
    ASSERT_TRUE(terminal.waitUntil([&] { return showsMainMenu(terminal); }))
        << "the main menu is not complete";
}

void DeskTest::waitForRouteScreen() {
    waitForRouteScreen(term);
}

void DeskTest::waitForRouteScreen(CTerminal& terminal) {
    ASSERT_TRUE(terminal.waitUntil([&] { return showsRouteScreen(terminal); }))
        << "the route screen is not complete";
}

std::string DeskTest::leftOfMap(int row) const {
    std::string text = term.text(1, row, 39);
    // On a blank row find_last_not_of answers npos; adding 1 wraps it to 0, and the erase then
    // empties the whole text.
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

bool DeskTest::showsAt(int column, int row, const std::string& utf8Text) const {
    // The width is counted in screen columns, not bytes: an accented letter takes two bytes in
    // UTF-8 but one column.
    return term.text(column, row, static_cast<int>(columnsOf(utf8Text))) == utf8Text;
}

void DeskTest::expectRows(int firstRow, const std::vector<std::string>& rows) {
    const auto row = [&](std::size_t index) {
        return term.row(firstRow + static_cast<int>(index));
    };
    // The wait's result is dropped on purpose: when it times out, the checks below name each row
    // that differs and show what it holds.
    term.waitUntil([&] {
        for (std::size_t index = 0; index < rows.size(); ++index) {
            if (row(index) != rows[index]) {
                return false;
            }
        }
        return true;
    });
    for (std::size_t index = 0; index < rows.size(); ++index) {
        EXPECT_EQ(row(index), rows[index]) << "row " << firstRow + static_cast<int>(index);
    }
}

void DeskTest::expectCursorAt(int column, int row) {
    term.waitUntil([&] {
        const CTerminal::Position at = term.cursor();
        return at.column == column && at.row == row;
    });
    // Checked again after the wait, so that a timeout reports where the cursor really stood.
    EXPECT_EQ(term.cursor().column, column);
    EXPECT_EQ(term.cursor().row, row);
}

int DeskTest::lastKeyAndExit() {
    term.sendKeys("\r");
    const auto end = term.waitForExit();
    if (!end) {
        ADD_FAILURE() << "the desk did not end";
        return -1;
    }
    // A desk killed by a signal fails the test here, whatever status the caller goes on to
    // compare.
    EXPECT_EQ(end->signal, 0);
    return end->exitCode;
}

std::string DeskTest::busFile(int route) const {
    return readFile(busFileName(route));
}

FileIdentity DeskTest::identityOf(const std::string& name) const {
    struct stat status {};
    if (stat(pathOf(name).c_str(), &status) != 0) {
        ADD_FAILURE() << name << " is not there";
        // An empty identity lets the caller go on. Two missing files would compare equal, but the
        // test has already failed by then.
        return {};
    }
    return {status.st_dev, status.st_ino, status.st_mtim};
}

std::set<std::string> DeskTest::folderNames() const {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(workDir())) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

void DeskTest::expectNoTemporaryFiles() const {
    for (const std::string& name : folderNames()) {
        EXPECT_EQ(name.find(".tmp-"), std::string::npos) << name << " was left behind";
    }
}

} // namespace harness
