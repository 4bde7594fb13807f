/*
 * Keeps the terminal's modes and the bytes that leave curses in static storage, so that
 * restoreTerminal can use them from a signal handler without allocating. A flag or a length beside
 * each is cleared before the data changes and set after it, and restoreTerminal clears it before
 * use, so a second call does nothing more.
 */
#include "terminal_restore.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <termios.h>
#include <unistd.h>

namespace console {

namespace {

// Leaving curses takes a few dozen bytes on any terminal we know.
constexpr std::size_t mostLeavingBytes = 256;

termios savedModes{};
int savedModesFd = -1;
volatile std::sig_atomic_t modesSaved = 0;

char leavingBytes[mostLeavingBytes];
volatile std::sig_atomic_t leavingLength = 0;

} // namespace

void rememberTerminalModes(int fd) {
    modesSaved = 0;
    if (tcgetattr(fd, &savedModes) == 0) {
        savedModesFd = fd;
        modesSaved = 1;
    }
}

void forgetTerminalModes() {
    modesSaved = 0;
}

void rememberLeavingBytes(std::string_view bytes) {
    // Zero during the copy, so a handler that interrupts it writes nothing instead of a mix of old
    // and new bytes.
    leavingLength = 0;
    const std::size_t length = std::min(bytes.size(), mostLeavingBytes);
    std::memcpy(leavingBytes, bytes.data(), length);
    leavingLength = static_cast<std::sig_atomic_t>(length);
}

void forgetLeavingBytes() {
    leavingLength = 0;
}

void restoreTerminal() {
    // A handler may interrupt code about to read errno, which write and tcsetattr can change.
    const int savedErrno = errno;
    const auto length = static_cast<std::size_t>(leavingLength);
    leavingLength = 0;
    std::size_t written = 0;
    while (written < length) {
        const ssize_t count = write(STDOUT_FILENO, leavingBytes + written, length - written);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count <= 0) {
            break;
        }
        written += static_cast<std::size_t>(count);
    }
    if (modesSaved != 0) {
        modesSaved = 0;
        tcsetattr(savedModesFd, TCSANOW, &savedModes);
    }
    errno = savedErrno;
}

} // namespace console
