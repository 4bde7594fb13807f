#pragma once

#include "device.h"

#include <cwchar>
#include <streambuf>
#include <string>

namespace console {

// The console when there is no terminal: text goes out as it is (in the locale's character
// set), positions and colours write nothing, and keys and lines come in order from one shared
// buffer over standard input, so a script of keys and lines is read as typed.
class CPlainDevice : public CDevice {
public:
    // output: where text goes; nullptr writes into whatever std::cout holds at the time.
    explicit CPlainDevice(std::streambuf* output, int inputFd = 0);

    void writeStreamText(std::string_view text) override;
    void writeColouredText(std::string_view text, int foreground, int background) override;
    void clear() override {}
    void moveTo(int, int) override {}
    int readKey() override;
    bool readLine(std::string& line) override;
    void show() override;
    bool inputEnded() const override { return ended; }

private:
    std::streambuf& target() const;
    int nextCharacter();
    bool fillInput();

    std::streambuf* output;
    int inputFd;
    std::string pendingInput;
    std::size_t inputPosition = 0;
    std::mbstate_t decodeState{};
    bool ended = false;
};

} // namespace console
