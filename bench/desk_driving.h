#pragma once

#include "terminal.h"

#include <string>

// The desk driven through its screens in a pseudo-terminal, each step waited for until the desk
// is asleep again with its output read; a step that does not come throws.
namespace bench {

// From the start of the desk to the main menu settled, the start-up prompt answered as soon as it
// shows; the milliseconds it took. The environment adds to the usual one, as for the tests.
double openDesk(harness::CTerminal& desk, const std::string& folder,
                const harness::Environment& environment = {});

// From the main menu: route 1 to 5, its summary answered with 's'.
void enterRoute(harness::CTerminal& desk, int route);

// From the route menu up to the confirmation of a sale as an adult, or of the seat's
// cancellation: what the clerk's 's' then commits.
void askSale(harness::CTerminal& desk, int seat, const std::string& passenger);
void askCancellation(harness::CTerminal& desk, int seat);

// The seat map shows the seat with its letter: sold to an adult 'A', free 'x'.
bool showsSeat(const harness::CTerminal& desk, int seat, char letter);

// Answers the confirmation with 's' and waits for the seat to show the letter; the
// milliseconds until the desk settled.
double commit(harness::CTerminal& desk, int seat, char letter);

// Ends the desk with SIGTERM, as a shutdown would, and waits for it.
void closeDesk(harness::CTerminal& desk);

} // namespace bench
