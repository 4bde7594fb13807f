#include "terminal_capabilities.h"

#include <curses.h>
#include <term.h>
#include <unistd.h>

namespace console {

bool terminalIsAddressable() {
    int status = 0;
    if (setupterm(nullptr, STDOUT_FILENO, &status) != OK) {
        return false;
    }
    const char* cursorAddress = tigetstr("cup");
    const bool addressable =
        cursorAddress != nullptr && cursorAddress != reinterpret_cast<char*>(-1);
    del_curterm(cur_term);
    return addressable;
}

} // namespace console
