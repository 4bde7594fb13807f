#pragma once

#include "character_decoder.h"
#include "device.h"
#include "screen_output.h"

#include <array>
#include <deque>
#include <functional>
#include <memory>
#include <string>

struct screen;
struct _win_st;

namespace console {

// The console on a terminal, through ncursesw. Everything is drawn into a screen model of the
// console's 80 columns, which reaches the terminal only when the desk waits for the clerk and
// when the session ends, as the cheaper of the cells that changed and a clear with the whole
// screen painted after it. The model is a curses pad, so that a terminal
// resized smaller cuts nothing from it: on every resize it is shown again whole, or, while the
// terminal is too small for it, a one-line notice stands in its place.
class CTerminalDevice : public CDevice {
public:
    // Takes the terminal. Answers nullptr with refusal empty when standard input or output is
    // not a terminal or TERM names none we can drive (plain mode), and nullptr with refusal set
    // when the terminal is too small.
    static std::unique_ptr<CTerminalDevice> open(std::string& refusal);
    ~CTerminalDevice() override;
    CTerminalDevice(const CTerminalDevice&) = delete;
    CTerminalDevice& operator=(const CTerminalDevice&) = delete;

    void writeStreamText(std::string_view text) override;
    void writeColouredText(std::string_view text, int foreground, int background) override;
    void clear() override;
    void moveTo(int column, int row) override;
    int readKey() override;
    bool readLine(std::string& line) override;
    void show() override;
    void repaintWhole() override;
    void finishBeforeShowing(std::function<void()> finish) override;
    bool holdsScreens() const override;
    void holdScreen() override;
    void dropHeldScreen() override;

private:
    struct CellPosition {
        int row;
        int column;
    };
    // How a cell is drawn: in a colour pair, and on a terminal without colours in reverse video
    // where the colours alone would have set it apart.
    struct CellLook {
        short colourPair = 0;
        bool reversed = false;
    };

    CTerminalDevice(screen* curses, _win_st* model, std::unique_ptr<CScreenOutput> output);
    void writeText(std::string_view text, CellLook look);
    void putCharacter(unsigned char byte, CellLook look);
    void newLine();
    void tab();
    // Blanks what was echoed from start on and puts the cursor back there.
    void eraseEchoFrom(CellPosition start);
    CellLook lookFor(int foreground, int background);
    // The next key, or CCharacterDecoder::undecodable for bytes that decode to none.
    int nextKey();
    // Reads what the terminal sent into pendingKeys; false once input has ended.
    bool readIntoPendingKeys();
    void adoptTerminalSize();
    // Gives the terminal back and stops until continued, then shows the screen again whole.
    void suspend();
    void showTooSmallNotice();
    // Sends what curses has been given to show, the cheaper way.
    void sendUpdate();
    // Makes the update into heldUpdate the cheaper way; false when it could not be held back.
    bool makeUpdate();
    // Runs what the next update waits for, once.
    void finishPending();

    screen* curses;
    _win_st* model;
    std::unique_ptr<CScreenOutput> output;
    // What the next update waits for before it goes out.
    std::function<void()> beforeShowing;
    std::string heldUpdate;
    std::string heldRepaint;
    // An update made ahead, which the next one goes out after.
    std::string heldAhead;
    int rows;
    std::array<short, 64> colourPairs{};
    short nextColourPair = 1;
    CCharacterDecoder decoder;
    std::deque<int> pendingKeys;
    std::string leavingBytes;
    // What the shortest repeat of a character costs the terminal.
    std::size_t repeatBytes;
    // What the shortest change of colours costs it.
    std::size_t colourChangeBytes;
    // Whether the terminal shows colours, asked once: a cell is drawn often.
    bool coloured;
    bool holdingScreen = false;
    bool tooSmall = false;
    int terminalColumns;
    int terminalRows;
    bool ended = false;
    // Bytes that begin a longer key's sequence.
    std::array<bool, 256> beginsLongerKey{};
    // Curses may hold bytes it read and has not answered yet.
    bool cursesMayHoldBytes = false;
};

} // namespace console
