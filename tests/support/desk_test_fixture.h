#pragma once

#include "bus/ticket_type.h"
#include "desk/screen_texts.h"
#include "screen_reading.h"
#include "terminal_test_fixture.h"

#include <set>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace harness {

// Bus files as the desk writes them, for setting up a folder.
struct BusFileSeat {
    int number;
    char type;
    std::string price;
    int occupied;
    std::string name;
};

// Five counters, then `capacity` seats; the seats listed replace the free ones at their number.
std::string busFileText(int capacity, const std::vector<BusFileSeat>& soldSeats = {});

// The type menu's last line: the menu is whole once it shows.
inline constexpr const char* lastTicketType = bus::ticketTypes.back().menuLine;

// Capacities of bux1 to bux5.
inline constexpr int busCapacities[5] = {20, 15, 10, 5, 3};

// bux1.txt to bux5.txt.
std::string busFileName(int route);

// A key as a failure's trace names it: Enter and the space bar by name.
std::string keyName(const std::string& key);

// Which file a name stands for and when it was last written: a file replaced by a rename is a
// new inode, so an identity that did not change proves the file was not touched.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    timespec modified{};

    bool operator==(const FileIdentity& other) const {
        return device == other.device && inode == other.inode &&
               modified.tv_sec == other.modified.tv_sec &&
               modified.tv_nsec == other.modified.tv_nsec;
    }
};

// The real desk in a folder of its own, past the start-up screens.
class DeskTest : public TerminalTest {
protected:
    // Writes the five bus files with every seat free.
    void writeEmptyBusFiles() const;
    // Starts the desk over the files in the folder and waits for the main menu.
    void openDesk();
    // Starts the desk and answers its start-up prompt; what comes next is the test's to wait for.
    void passStartUp();
    // From the main menu: picks route 1 to 5, answers 's' and waits for the whole route screen.
    void enterRoute(int route);
    // From the route menu: picks the seat, types the name and presses typeKey, waiting for each
    // prompt. What comes next is the test's to wait for.
    void chooseTicket(int seat, const std::string& typedName, const std::string& typeKey);
    // From the route menu: sells a seat with type key '1' to '5' and confirms it; waits for the
    // route screen to come back with the seat shown sold.
    void sellSeat(int seat, const std::string& name, char typeKey);
    // From the route menu: leaves the route and the desk, and waits for it to end with status 0.
    void leaveDesk();

    // The same steps on another terminal, for a second desk in the same folder after the first
    // one has ended or while it runs.
    void openDesk(CTerminal& terminal);
    void enterRoute(CTerminal& terminal, int route);
    void chooseTicket(CTerminal& terminal, int seat, const std::string& typedName,
                      const std::string& typeKey);
    void sellSeat(CTerminal& terminal, int seat, const std::string& name, char typeKey);
    // From the route menu: cancels the seat's ticket and confirms it; waits for the route screen.
    void cancelSeat(CTerminal& terminal, int seat);
    void leaveDesk(CTerminal& terminal);

    // A screen reaches the terminal in pieces, top to bottom. These wait for its last piece, so
    // that the next look at the screen finds it whole; a fatal failure when it does not come.
    void waitForMainMenu();
    void waitForMainMenu(CTerminal& terminal);
    void waitForRouteScreen();
    void waitForRouteScreen(CTerminal& terminal);

    // Text left of the seat map and its counters (columns 1 to 39) on a row, blanks trimmed.
    std::string leftOfMap(int row) const;
    // The text stands on the screen from column, row on.
    bool showsAt(int column, int row, const std::string& utf8Text) const;
    // Waits until the rows from firstRow on read as given, then checks each of them.
    void expectRows(int firstRow, const std::vector<std::string>& rows);
    // Waits for the cursor to stand at column, row, then checks it: curses moves it there after
    // the last cell it sends.
    void expectCursorAt(int column, int row);

    // The last key of a run, Enter; answers its exit status, or -1 when it did not end by itself.
    int lastKeyAndExit();

    std::string busFile(int route) const;
    FileIdentity identityOf(const std::string& name) const;
    std::set<std::string> folderNames() const;
    // Nothing is left over from saving a bus file.
    void expectNoTemporaryFiles() const;
};

} // namespace harness
