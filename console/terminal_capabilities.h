#pragma once

namespace console {

// True when TERM names a terminal whose cursor can be placed; otherwise the console runs in
// plain mode. Kept apart because terminfo's header defines macros named like ordinary words.
bool terminalIsAddressable();

} // namespace console
