#pragma once

#include "device.h"

#include <array>
#include <memory>
#include <string>

struct screen;
struct _win_st;

namespace console {

// The console on a terminal, through ncursesw. Everything is drawn into curses' screen model,
// which reaches the terminal, as the cells that changed, only when the desk waits for the
// clerk and when the session ends.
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
    bool inputEnded() const override { return ended; }

    // Gives the terminal back at once; for exit() and fatal signals.
    static void restoreNow();

private:
    CTerminalDevice(screen* curses, _win_st* window);
    void writeText(std::string_view text, short colourPair);
    void putCharacter(unsigned char byte, short colourPair);
    void newLine();
    void tab();
    void eraseBack();
    short colourPairFor(int foreground, int background);
    int keyFrom(int status, unsigned key);

    screen* curses;
    _win_st* window;
    int rows;
    std::array<short, 64> colourPairs{};
    short nextColourPair = 1;
    bool sawInputReady = false;
    bool ended = false;
};

} // namespace console
