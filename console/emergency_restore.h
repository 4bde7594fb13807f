#pragma once

namespace console {

// Makes sure the terminal is given back however the run ends: exit(), an uncaught failure or a
// fatal signal. The restore function must be safe to call more than once.
void installEmergencyRestore(void (*restore)());

} // namespace console
