#pragma once

#include <cstddef>
#include <string>

namespace console {

// True when TERM names a terminal whose cursor can be placed; otherwise the console runs in
// plain mode. Kept apart because terminfo's header defines macros named like ordinary words.
bool terminalIsAddressable();

// The bytes that give the current curses terminal back as endwin would: the normal colours and
// attributes, the cursor shown, the keypad in its own mode and the normal screen.
std::string leavingSequence();

// The bytes that open and close an update the terminal shows at once, from the terminal
// description's Sync capability; both empty when it has none.
struct SynchronizedUpdate {
    std::string begin;
    std::string end;
};
SynchronizedUpdate synchronizedUpdate();

// The fewest bytes the terminal's repeat of a character can take, the character included; the
// largest size_t when it has no repeat.
std::size_t shortestRepeat();

// The fewest bytes any change of colours the terminal can be sent takes.
std::size_t shortestColourChange();

} // namespace console
