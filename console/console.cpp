#include "console/console.h"

#include "device.h"
#include "input_signals.h"

#include <array>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

namespace console {

namespace {

// A text console starts light grey on black.
int foregroundColour = lightGrey;
int backgroundColour = black;
// What to draw while a change is made durable.
std::function<void()> drawnWhileWaiting;

} // namespace

void clrscr() {
    activeDevice().clear();
}

void gotoxy(int column, int row) {
    activeDevice().moveTo(column, row);
}

void textcolor(int colour) {
    foregroundColour = colour;
}

void textbackground(int colour) {
    backgroundColour = colour;
}

void cprintf(const char* format, ...) {
    // Most of a screen is drawn a cell or a word at a time with nothing to format: those go as
    // they are, and the rest is formatted into room on the stack where it fits.
    if (std::strchr(format, '%') == nullptr) {
        if (*format != '\0') {
            activeDevice().writeColouredText(format, foregroundColour, backgroundColour);
        }
        return;
    }
    va_list arguments;
    va_start(arguments, format);
    va_list measuring;
    va_copy(measuring, arguments);
    std::array<char, 256> room;
    const int length = std::vsnprintf(room.data(), room.size(), format, measuring);
    va_end(measuring);
    if (length > 0 && static_cast<std::size_t>(length) < room.size()) {
        activeDevice().writeColouredText(std::string_view(room.data(), length), foregroundColour,
                                         backgroundColour);
    } else if (length > 0) {
        std::vector<char> text(static_cast<std::size_t>(length) + 1);
        std::vsnprintf(text.data(), text.size(), format, arguments);
        activeDevice().writeColouredText(std::string_view(text.data(), length), foregroundColour,
                                         backgroundColour);
    }
    va_end(arguments);
}

int getch() {
    return activeDevice().readKey();
}

int getchOrReadable(int descriptor) {
    const CAlsoWatched watched(descriptor);
    return activeDevice().readKey();
}

void repaintWholeScreen() {
    activeDevice().repaintWhole();
}

void finishBeforeShowing(std::function<void()> finish) {
    activeDevice().finishBeforeShowing(std::move(finish));
}

void drawWhileWaiting(std::function<void()> draw) {
    drawnWhileWaiting = std::move(draw);
}

void prepareWhileWaiting() {
    if (!drawnWhileWaiting || !activeDevice().holdsScreens()) {
        return;
    }
    std::exchange(drawnWhileWaiting, {})();
    activeDevice().holdScreen();
}

void dropPreparedScreen() {
    activeDevice().dropHeldScreen();
}

bool endAsked() {
    return endSignalled();
}

} // namespace console
