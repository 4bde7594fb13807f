#pragma once

#include "terminal_test_fixture.h"

#include <string>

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

// Capacities of bux1 to bux5.
inline constexpr int busCapacities[5] = {20, 15, 10, 5, 3};

// The real desk in a folder of its own, past the start-up screens.
class DeskTest : public TerminalTest {
protected:
    // Writes the five bus files with every seat free.
    void writeEmptyBusFiles() const;
    // Starts the desk over the files in the folder and waits for the main menu.
    void openDesk();
    // From the main menu: picks route 1 to 5, answers 's' and waits for the route menu.
    void enterRoute(int route);
    // From the route menu: sells a seat with type key '1' to '5' and confirms it; waits for the
    // route menu to come back.
    void sellSeat(int seat, const std::string& name, char typeKey);
    // From the route menu: leaves the route and the desk, and waits for it to end with status 0.
    void leaveDesk();

    // The same steps on another terminal, for a second desk in the same folder after the first
    // one has ended or while it runs.
    void openDesk(CTerminal& terminal);
    void enterRoute(CTerminal& terminal, int route);
    void sellSeat(CTerminal& terminal, int seat, const std::string& name, char typeKey);
    void leaveDesk(CTerminal& terminal);

    std::string busFile(int route) const;
    // The menus wait here; a screen that shows it is ready for a key.
    static constexpr const char* mainMenuPrompt = "OPCION =";
    static constexpr const char* routeMenuPrompt = "<Presiona numero de opcion>";
};

} // namespace harness
