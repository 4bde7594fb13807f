/*
 * Writes text to a stream buffer in the locale's encoding and serves keys and lines from one input
 * queue. Bytes go from fillInput into pendingInput, through the decoder into decoded, and out one
 * at a time by nextCharacter. readKey and readLine both draw on it, so what one leaves unread the
 * other gets next. Each sets the terminal modes and shows pending output before it waits. Modes
 * are touched just when the constructor found a terminal it may manage.
 */
#include "plain_device.h"

#include "console/console.h"
#include "encoding/cp1252.h"
#include "input_signals.h"
#include "terminal_restore.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cwchar>
#include <iostream>
#include <unistd.h>

namespace console {

namespace {

bool isControl(unsigned char byte) {
    return byte < 0x20 || byte == 0x7F;
}

bool isEditingKey(int character) {
    return character == '\b' || character == 0x7F;
}

bool isBlank(int character) {
    return character == ' ' || character == '\t';
}

// The bytes of a control sequence: parameters and intermediates, then one final byte.
bool isSequenceByte(unsigned char byte) {
    return byte >= 0x20 && byte <= 0x3F;
}
bool isFinalByte(unsigned char byte) {
    return byte >= 0x40 && byte <= 0x7E;
}

} // namespace

CPlainDevice::CPlainDevice(std::streambuf* outputBuffer, int fd, bool ownsInputModes)
    : output(outputBuffer), inputFd(fd) {
    // startingModes is filled in only when all three tests hold, so inputIsTerminal also vouches
    // that there are modes to put back.
    if (ownsInputModes && isatty(inputFd) != 0 && tcgetattr(inputFd, &startingModes) == 0) {
        inputIsTerminal = true;
        rememberTerminalModes(inputFd);
    }
}

CPlainDevice::~CPlainDevice() {
    if (inputIsTerminal) {
        switchInputTo(InputModes::asStarted);
        forgetTerminalModes();
    }
}

// Looked up on each call, so a later change of std::cout's buffer is followed.
std::streambuf& CPlainDevice::target() const {
    return output != nullptr ? *output : *std::cout.rdbuf();
}

void CPlainDevice::writeStreamText(std::string_view text) {
    std::streambuf& out = target();
    for (const char byte : text) {
        const auto unsignedByte = static_cast<unsigned char>(byte);
        if (unsignedByte == '\n' || unsignedByte == '\t') {
            out.sputc(byte);
            continue;
        }
        if (isControl(unsignedByte)) {
            out.sputc('?');
            continue;
        }
        if (unsignedByte < 0x80) {
            out.sputc(byte);
            continue;
        }
        // Windows-1252 holds no C1 control: its five unused bytes already come back as '?'.
        char encoded[MB_LEN_MAX];
        // A fresh state for each character, so one that fails cannot disturb the next. In a UTF-8
        // locale byte 0x80, the euro sign, goes out as the three bytes E2 82 AC; a locale without
        // it gives -1 and so '?'.
        std::mbstate_t state{};
        const std::size_t length = std::wcrtomb(
            encoded, static_cast<wchar_t>(encoding::unicodeFromCp1252(unsignedByte)), &state);
        if (length == static_cast<std::size_t>(-1)) {
            out.sputc('?');
        } else {
            out.sputn(encoded, static_cast<std::streamsize>(length));
        }
    }
}

void CPlainDevice::writeColouredText(std::string_view text, int, int) {
    writeStreamText(text);
}

void CPlainDevice::show() {
    target().pubsync();
}

void CPlainDevice::switchInputTo(InputModes modes) {
    if (!inputIsTerminal) {
        return;
    }
    // Built from the starting modes each time, so keys and lines differ from them only in the
    // fields set here and nothing carries over from one to the other.
    termios wanted = startingModes;
    if (modes == InputModes::keys) {
        wanted.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
        wanted.c_cc[VMIN] = 1;
        wanted.c_cc[VTIME] = 0;
    } else if (modes == InputModes::lines) {
        wanted.c_lflag |= ICANON | ECHO;
    }
    // Read back each time: a shell that stopped and resumed the desk has put its own modes in.
    termios current{};
    if (tcgetattr(inputFd, &current) == 0 && current.c_lflag == wanted.c_lflag &&
        current.c_cc[VMIN] == wanted.c_cc[VMIN] && current.c_cc[VTIME] == wanted.c_cc[VTIME]) {
        return;
    }
    // TCSADRAIN lets written output go out first and keeps input typed ahead, which a flushing
    // change would throw away.
    tcsetattr(inputFd, TCSADRAIN, &wanted);
}

// Replaces pendingInput rather than adding to it, so it may be called only once every byte there
// has been consumed.
CPlainDevice::Fill CPlainDevice::fillInput() {
    for (;;) {
        const InputWait wait = waitForInput(inputFd);
        if (wait == InputWait::ended) {
            return Fill::ended;
        }
        if (wait == InputWait::alsoReady) {
            return Fill::alsoReady;
        }
        if (wait == InputWait::interrupted) {
            continue;
        }
        char chunk[512];
        const ssize_t count = read(inputFd, chunk, sizeof chunk);
        if (count > 0) {
            pendingInput.assign(chunk, static_cast<std::size_t>(count));
            inputPosition = 0;
            return Fill::filled;
        }
        if (count < 0 && errno == EINTR && !endSignalled()) {
            continue;
        }
        return Fill::ended;
    }
}

// The end is remembered, so input is not read again after it. What abandon adds to decoded is
// still handed out before endOfInput.
int CPlainDevice::nextCharacter() {
    while (decoded.empty()) {
        if (ended) {
            return endOfInput;
        }
        if (inputPosition == pendingInput.size()) {
            const Fill fill = fillInput();
            if (fill == Fill::alsoReady) {
                return descriptorReadable;
            }
            if (fill == Fill::ended) {
                ended = true;
                decoder.abandon(decoded);
            }
            continue;
        }
        decoder.decode(static_cast<unsigned char>(pendingInput[inputPosition++]), decoded);
    }
    const int character = decoded.front();
    decoded.pop_front();
    return character;
}

// Looks only at bytes already read and never waits for more, so Esc pressed alone answers at once.
// After ESC, "[1;5C" is taken whole: the introducer, then "1;5", then the final C.
bool CPlainDevice::takeEscapeSequence() {
    if (!decoded.empty() || inputPosition == pendingInput.size()) {
        return false;
    }
    const char introducer = pendingInput[inputPosition];
    if (introducer != '[' && introducer != 'O') {
        return false;
    }
    ++inputPosition;
    const auto byteAt = [this](std::size_t position) {
        return static_cast<unsigned char>(pendingInput[position]);
    };
    // Only '[' is followed by parameters; after 'O' the final byte comes directly, as in "OP".
    if (introducer == '[') {
        while (inputPosition < pendingInput.size() && isSequenceByte(byteAt(inputPosition))) {
            ++inputPosition;
        }
    }
    if (inputPosition < pendingInput.size() && isFinalByte(byteAt(inputPosition))) {
        ++inputPosition;
    }
    return true;
}

int CPlainDevice::readKey() {
    // Modes first: once the prompt is seen, what is typed meets them.
    switchInputTo(InputModes::keys);
    show();
    int character = nextCharacter();
    // Undecodable input is no key, so the wait goes on; endOfInput and descriptorReadable pass
    // through to the caller.
    while (character == CCharacterDecoder::undecodable) {
        character = nextCharacter();
    }
    if (character == escapeKey && takeEscapeSequence()) {
        return specialKeyBase;
    }
    return character;
}

bool CPlainDevice::readLine(std::string& line) {
    switchInputTo(InputModes::lines);
    show();
    line.clear();
    // A line that holds an ESC and nothing else but blanks and controls is Esc, as a clerk at a
    // terminal the desk cannot draw on presses it: Esc, then the Enter the terminal needs.
    int escapes = 0;
    // ESC, a space and Enter give one escape and a blank line, which becomes escapeKey alone. With
    // "ab" typed as well, or a second ESC, the text stays as it is and the escapes are dropped.
    const auto answer = [&] {
        if (escapes == 1 && std::all_of(line.begin(), line.end(), isBlank)) {
            line.assign(1, static_cast<char>(escapeKey));
        }
    };
    for (;;) {
        const int character = nextCharacter();
        // A last line without a line end still counts: "abc" then end of input returns true, and
        // the next call finds nothing and returns false.
        if (character == endOfInput) {
            answer();
            return !line.empty();
        }
        if (character == '\n') {
            answer();
            return true;
        }
        if (character == escapeKey) {
            ++escapes;
        } else if (character == CCharacterDecoder::undecodable) {
            line.push_back('?');
        } else if (isEditingKey(character)) {
            // One byte is one character in Windows-1252, so removing a byte never splits one. On
            // an empty line the key does nothing.
            if (!line.empty()) {
                line.pop_back();
            }
        } else if (character == '\t' || !isControl(static_cast<unsigned char>(character))) {
            line.push_back(static_cast<char>(character));
        }
    }
}

} // namespace console
