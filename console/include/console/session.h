#pragma once

#include <memory>
#include <streambuf>
#include <string>

namespace console {

class CDevice;
class CScreenOutputBuffer;
class CTypedLineBuffer;

// Owns the terminal for the run: on a terminal it runs curses and routes std::cout and std::cin
// to the screen, elsewhere it runs in plain mode over the standard streams. The terminal is
// restored when the session closes, and also on exit(), an uncaught failure or any signal that
// ends the process.
class CSession {
public:
    CSession();
    ~CSession();
    CSession(const CSession&) = delete;
    CSession& operator=(const CSession&) = delete;

    // False when the session refused to start; refusal() then says why in one line.
    bool isOpen() const { return device != nullptr; }
    const std::string& refusal() const { return refusalText; }

    // True when the session drives a terminal, false in plain mode.
    bool onTerminal() const { return terminal; }

    // Shows what is pending, gives the terminal back and restores std::cout and std::cin.
    void close();

    // For the very end of a run that opened a session: what was written after it closed ends
    // without a line end, and on a terminal the shell's prompt must not be glued to it. Output
    // that is not a terminal keeps its bytes as they are.
    static void endLastLine();

private:
    std::unique_ptr<CDevice> device;
    std::unique_ptr<CScreenOutputBuffer> outputBuffer;
    std::unique_ptr<CTypedLineBuffer> inputBuffer;
    std::streambuf* originalOutput = nullptr;
    std::streambuf* originalInput = nullptr;
    std::string refusalText;
    bool terminal = false;
};

} // namespace console
