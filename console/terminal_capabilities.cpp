/*
 * Asks terminfo what the terminal can do and turns the answers into bytes to send or byte counts.
 * terminalIsAddressable() loads and frees a description of its own; the other queries read the
 * current one, so a curses terminal must be set up first. The two counts are lower bounds, which
 * the terminal device uses to judge whether a whole repaint could be shorter than an update.
 */
#include "terminal_capabilities.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <curses.h>
#include <initializer_list>
#include <limits>
#include <term.h>
#include <unistd.h>
#include <utility>

namespace console {

namespace {

// tputs hands its callback nothing but the byte, so the target string is reached through here; it
// is set only while leavingSequence() runs.
std::string* collected = nullptr;

int collect(int byte) {
    collected->push_back(static_cast<char>(byte));
    return byte;
}

// tigetstr answers null for an absent capability and -1 for a name that is not a string
// capability.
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

SynchronizedUpdate synchronizedUpdate() {
    const char* sync = tigetstr("Sync");
    if (!present(sync)) {
        return {};
    }
    // Sync takes 1 to begin an update and 2 to end it; tiparm answers in one buffer of its own.
    const char* begin = tiparm(sync, 1);
    if (begin == nullptr) {
        return {};
    }
    // Copied now, as the second tiparm call may overwrite the buffer.
    std::string beginBytes = begin;
    const char* end = tiparm(sync, 2);
    if (end == nullptr) {
        return {};
    }
    return {std::move(beginBytes), end};
}

std::size_t shortestRepeat() {
    const char* repeat = tigetstr("rep");
    if (!present(repeat)) {
        return std::numeric_limits<std::size_t>::max();
    }
    // Curses repeats runs of two or more; the count's fewest digits give the fewest bytes.
    const char* shortest = tiparm(repeat, 'x', 2);
    // A repeat that expands to "x\033[1b" gives 5; a failed expansion gives 1, the lowest bound.
    return shortest == nullptr ? 1 : std::max<std::size_t>(1, std::strlen(shortest));
}

std::size_t shortestColourChange() {
    // The colours' reset as a terminal with separate ones for each sends it.
    std::size_t shortest = std::strlen("\033[39m");
    const auto consider = [&shortest](const char* bytes) {
        if (bytes != nullptr) {
            shortest = std::min(shortest, std::strlen(bytes));
        }
    };
    for (const char* name : {"op", "oc"}) {
        const char* capability = tigetstr(name);
        if (present(capability)) {
            consider(capability);
        }
    }
    for (const char* name : {"setaf", "setab", "setf", "setb", "scp"}) {
        const char* capability = tigetstr(name);
        if (!present(capability)) {
            continue;
        }
        for (int colour = 0; colour < 8; ++colour) {
            consider(tiparm(capability, colour));
        }
    }
    // Stays at 1 or more even when a capability expands to nothing.
    return std::max<std::size_t>(1, shortest);
}

} // namespace console
