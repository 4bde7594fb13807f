#pragma once

namespace console {

// Makes sure the terminal is given back (see terminal_restore.h) however the run ends: exit(),
// an uncaught failure, or any signal whose default is to end the process other than the three
// that end the input. After the terminal is back, such a signal ends the desk as it would have.
void installEmergencyRestore();

} // namespace console
