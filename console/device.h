#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace console {

// Where the console operations and the two streams land: the curses screen on a terminal, the
// standard streams in plain mode.
class CDevice {
public:
    virtual ~CDevice() = default;

    // Running text in the normal colours; '\n' goes to the start of the next row without
    // erasing, '\t' to the next multiple-of-8 column.
    virtual void writeStreamText(std::string_view text) = 0;
    // Text at the cursor in the given palette colours.
    virtual void writeColouredText(std::string_view text, int foreground, int background) = 0;
    virtual void clear() = 0;
    // 1-based column and row.
    virtual void moveTo(int column, int row) = 0;
    // Shows what is pending, then waits for one key; endOfInput once input has ended.
    virtual int readKey() = 0;
    // Shows what is pending, then reads one line without its line end; false once input has
    // ended with nothing typed. A line the clerk left with Esc is escapeKey alone.
    virtual bool readLine(std::string& line) = 0;
    // Sends what is pending to the screen.
    virtual void show() = 0;
    // The next show clears the terminal and sends every cell, not only those that changed.
    virtual void repaintWhole() = 0;
    // Runs finish before anything more reaches the screen; where text goes out as it is
    // written, at once.
    virtual void finishBeforeShowing(std::function<void()> finish) { finish(); }
    // Whether what is drawn can be held back from the screen until the next show.
    virtual bool holdsScreens() const { return false; }
    // Makes what is pending into an update held for the next show.
    virtual void holdScreen() {}
    // Forgets the held update; the next show sends every cell.
    virtual void dropHeldScreen() {}
};

// The device of the open session; without one, a plain device over the standard streams.
CDevice& activeDevice();
void setActiveDevice(CDevice* device);

} // namespace console
