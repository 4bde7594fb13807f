#pragma once

// The six console operations the desk is written against, after the classic text console.
// They act on the screen of the open session (see session.h); without one they behave as on a
// console that is not a terminal.

#include <functional>

namespace console {

// Palette numbers of the 16-colour text console; the desk uses the first eight.
enum Colour : int {
    black = 0,
    blue = 1,
    green = 2,
    cyan = 3,
    red = 4,
    magenta = 5,
    brown = 6,
    lightGrey = 7,
};

// What getch answers once input has ended: a closed terminal, end of file, a hang-up or a
// termination signal. Menus read it as "leave", confirmations as "no". It stays so.
inline constexpr int endOfInput = -1;

// What getchOrReadable answers when the descriptor it also watches became readable first; no
// menu uses it.
inline constexpr int descriptorReadable = -3;

// Arrows, function keys and other special keys come back at or above this value, which no
// menu uses.
inline constexpr int specialKeyBase = 0x10000;

// Esc, as getch answers it; a typed line the clerk left with Esc reads as this character alone.
// An arrow's bytes begin with it, yet an arrow is a special key, never Esc.
inline constexpr int escapeKey = 0x1B;

// Erases the screen and puts the cursor at column 1, row 1.
void clrscr();

// Moves the cursor; columns and rows count from 1, and both channels continue there.
void gotoxy(int column, int row);

// Colours of what cprintf writes from now on.
void textcolor(int colour);
void textbackground(int colour);

// Formatted text at the cursor in the current colours.
void cprintf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Shows what was drawn, then waits for one key: not echoed, no Enter needed. Enter comes back
// as '\n', Backspace as '\b', a Windows-1252 character as its byte (0 to 255); bytes the
// terminal's character set cannot decode are no key, and the wait goes on. On a terminal Ctrl-L
// is no key either: it paints the whole screen anew, as repaintWholeScreen does, and the wait
// goes on.
int getch();

// As getch, but answers descriptorReadable as soon as descriptor has something to read, having
// shown what was drawn; the caller reads the descriptor. Dialogues never use it, so nothing
// interrupts a clerk in the middle of one.
int getchOrReadable(int descriptor);

// The next wait clears the terminal and paints the whole screen anew rather than what changed,
// wiping whatever another program wrote over it (a `wall` message). Plain mode has nothing to
// repaint.
void repaintWholeScreen();

// Work under way that the clerk must not see the screen before: the next time the screen is
// shown waits for it first. Plain mode, whose text goes out as it is written, waits for it at
// once.
void finishBeforeShowing(std::function<void()> finish);

// The screen that follows a change the desk waits on, once it is made, asked for before the
// change: the store runs draw through prepareWhileWaiting while the change is made durable, and
// that screen's update is held in memory until the next screen is shown, when it goes out first.
// An empty draw asks for nothing. Plain mode, whose text goes out as it is written, draws nothing
// ahead.
void drawWhileWaiting(std::function<void()> draw);
// Runs what drawWhileWaiting asked for, once, and holds its update.
void prepareWhileWaiting();
// The held screen is not the one that follows: it is dropped, and the next goes out whole.
void dropPreparedScreen();

// Whether Ctrl-C, SIGTERM or a hang-up has asked the desk to end. A wait for something other
// than a key, such as another desk's lock, stops when it turns true; input has ended then too.
bool endAsked();

} // namespace console
