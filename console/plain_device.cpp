#include "plain_device.h"

#include "console.h"
#include "cp1252.h"
#include "end_signals.h"

#include <cerrno>
#include <climits>
#include <iostream>
#include <unistd.h>

namespace console {

CPlainDevice::CPlainDevice(std::streambuf* outputBuffer, int fd)
    : output(outputBuffer), inputFd(fd) {}

std::streambuf& CPlainDevice::target() const {
    return output != nullptr ? *output : *std::cout.rdbuf();
}

void CPlainDevice::writeStreamText(std::string_view text) {
    std::streambuf& out = target();
    for (const char byte : text) {
        const auto unsignedByte = static_cast<unsigned char>(byte);
        if (unsignedByte < 0x80) {
            out.sputc(byte);
            continue;
        }
        char encoded[MB_LEN_MAX];
        std::mbstate_t state{};
        const std::size_t length =
            std::wcrtomb(encoded, static_cast<wchar_t>(unicodeFromCp1252(unsignedByte)), &state);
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

bool CPlainDevice::fillInput() {
    for (;;) {
        const InputWait wait = waitForInput(inputFd);
        if (wait == InputWait::ended) {
            return false;
        }
        if (wait == InputWait::interrupted) {
            continue;
        }
        char chunk[512];
        const ssize_t count = read(inputFd, chunk, sizeof chunk);
        if (count > 0) {
            pendingInput.assign(chunk, static_cast<std::size_t>(count));
            inputPosition = 0;
            return true;
        }
        if (count < 0 && errno == EINTR && !endSignalled()) {
            continue;
        }
        return false;
    }
}

int CPlainDevice::nextCharacter() {
    if (ended) {
        return endOfInput;
    }
    for (;;) {
        if (inputPosition == pendingInput.size() && !fillInput()) {
            ended = true;
            return endOfInput;
        }
        const char byte = pendingInput[inputPosition++];
        wchar_t decoded = 0;
        const std::size_t result = std::mbrtowc(&decoded, &byte, 1, &decodeState);
        if (result == static_cast<std::size_t>(-2)) {
            continue;
        }
        if (result == static_cast<std::size_t>(-1)) {
            decodeState = std::mbstate_t{};
            return '?';
        }
        return cp1252FromUnicode(static_cast<char32_t>(decoded));
    }
}

int CPlainDevice::readKey() {
    show();
    return nextCharacter();
}

bool CPlainDevice::readLine(std::string& line) {
    show();
    line.clear();
    for (;;) {
        const int character = nextCharacter();
        if (character == endOfInput) {
            return !line.empty();
        }
        if (character == '\n') {
            return true;
        }
        line.push_back(static_cast<char>(character));
    }
}

} // namespace console
