#pragma once

#include <string_view>

namespace console {

// What gives the terminal back however the run ends, kept where a signal handler can use it:
// the modes the terminal had before the desk changed them, and the bytes that leave curses'
// screen. restoreTerminal() only calls write and tcsetattr, so it is safe in a signal handler.

// Before the first change to fd's modes.
void rememberTerminalModes(int fd);
// Once the modes are back as they were.
void forgetTerminalModes();

// While curses holds the screen: the bytes that give it back (normal screen, cursor, colours).
void rememberLeavingBytes(std::string_view bytes);
void forgetLeavingBytes();

// Writes the leaving bytes and puts the modes back, each at most once.
void restoreTerminal();

} // namespace console
