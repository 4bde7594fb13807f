#include "terminal_capabilities.h"

#include <array>
#include <curses.h>
#include <term.h>
#include <unistd.h>

namespace console {

namespace {

std::string* collected = nullptr;

int collect(int byte) {
    collected->push_back(static_cast<char>(byte));
    return byte;
}

bool present(const char* capability) {
    return capability != nullptr && capability != reinterpret_cast<char*>(-1);
}

} // namespace

bool terminalIsAddressable() {
    int status = 0;
    if (setupterm(nullptr, STDOUT_FILENO, &status) != OK) {
        return false;
    }
    const bool addressable = present(tigetstr("cup"));
    del_curterm(cur_term);
    return addressable;
}

std::string leavingSequence() {
    std::string bytes;
    collected = &bytes;
    constexpr std::array capabilities{"op", "sgr0", "cnorm", "rmkx", "rmcup"};
    for (const char* name : capabilities) {
        const char* capability = tigetstr(name);
        if (present(capability)) {
            tputs(capability, 1, collect);
        }
    }
    collected = nullptr;
    return bytes;
}

} // namespace console
