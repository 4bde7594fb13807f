#pragma once

#include "character_decoder.h"
#include "device.h"

#include <deque>
#include <streambuf>
#include <string>
#include <termios.h>

namespace console {

// The console when there is no terminal to draw on: text goes out in the locale's character set
// with every control character but line end and tab shown as '?', so nothing it writes can
// drive a terminal; positions and colours write nothing; keys and lines come in order from one
// shared buffer over standard input, so a script of keys and lines is read as typed. When that
// input is a terminal, keys are read one at a time without echo and lines echoed and edited by
// the terminal, and its modes are given back when the device closes.
class CPlainDevice : public CDevice {
public:
    // output: where text goes; nullptr writes into whatever std::cout holds at the time.
    // ownsInputModes: a session's device sets a terminal's modes for keys and lines.
    explicit CPlainDevice(std::streambuf* output, int inputFd = 0, bool ownsInputModes = false);
    ~CPlainDevice() override;
    CPlainDevice(const CPlainDevice&) = delete;
    CPlainDevice& operator=(const CPlainDevice&) = delete;

    void writeStreamText(std::string_view text) override;
    void writeColouredText(std::string_view text, int foreground, int background) override;
    void clear() override {}
    void moveTo(int, int) override {}
    int readKey() override;
    bool readLine(std::string& line) override;
    void show() override;
    void repaintWhole() override {}

private:
    enum class InputModes { asStarted, keys, lines };

    std::streambuf& target() const;
    int nextCharacter();
    // After an ESC: takes the rest of an arrow's or function key's sequence when it came in the
    // same read, as a terminal sends one; false when the ESC came alone.
    bool takeEscapeSequence();
    enum class Fill { filled, ended, alsoReady };
    // Reads what standard input has next, or hears of the descriptor also watched.
    Fill fillInput();
    void switchInputTo(InputModes modes);

    std::streambuf* output;
    int inputFd;
    std::string pendingInput;
    std::size_t inputPosition = 0;
    CCharacterDecoder decoder;
    std::deque<int> decoded;
    bool ended = false;
    bool inputIsTerminal = false;
    termios startingModes{};
};

} // namespace console
