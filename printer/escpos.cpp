#include "escpos.h"

#include "encoding/cp1252.h"

#include <cstddef>

namespace printer::escpos {

namespace {

constexpr char replacement = '?';

// The character a UTF-8 sequence starting at text[at] stands for, and how many bytes it takes;
// a sequence that is cut short, overlong or not UTF-8 at all is one byte of nothing.
struct Decoded {
    char32_t character;
    std::size_t length;
};

Decoded decodeAt(std::string_view text, std::size_t at) {
    const auto lead = static_cast<unsigned char>(text[at]);
    if (lead < 0x80) {
        return {lead, 1};
    }
    std::size_t length = 0;
    char32_t character = 0;
    char32_t smallest = 0;
    if ((lead & 0xE0) == 0xC0) {
        length = 2;
        character = lead & 0x1F;
        smallest = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        character = lead & 0x0F;
        smallest = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        character = lead & 0x07;
        smallest = 0x10000;
    } else {
        return {U'\uFFFD', 1};
    }
    if (at + length > text.size()) {
        return {U'\uFFFD', 1};
    }
    for (std::size_t next = 1; next < length; ++next) {
        const auto byte = static_cast<unsigned char>(text[at + next]);
        if ((byte & 0xC0) != 0x80) {
            return {U'\uFFFD', 1};
        }
        character = (character << 6) | (byte & 0x3F);
    }
    if (character < smallest || character > 0x10FFFF ||
        (character >= 0xD800 && character <= 0xDFFF)) {
        return {U'\uFFFD', 1};
    }
    return {character, length};
}

bool isControl(char32_t character) {
    return character < 0x20 || (character >= 0x7F && character < 0xA0);
}

} // namespace

std::string printableText(std::string_view utf8) {
    std::string bytes;
    bytes.reserve(utf8.size());
    for (std::size_t at = 0; at < utf8.size();) {
        const Decoded decoded = decodeAt(utf8, at);
        at += decoded.length;
        const unsigned char byte = isControl(decoded.character)
                                       ? replacement
                                       : encoding::cp1252FromUnicode(decoded.character);
        bytes += static_cast<char>(byte);
    }
    return bytes;
}

std::string qrCode(std::string_view data) {
    // Function 180 takes the data's length plus the three bytes before it, low byte first.
    const std::size_t stored = data.size() + 3;
    std::string bytes;
    bytes += "\x1d(k\x04\x00\x31\x41\x32\x00"sv; // model 2
    bytes += "\x1d(k\x03\x00\x31\x43\x06"sv;     // modules of 6 dots
    bytes += "\x1d(k\x03\x00\x31\x45\x31"sv;     // error correction M
    bytes += "\x1d(k"sv;
    bytes += static_cast<char>(stored & 0xFF);
    bytes += static_cast<char>((stored >> 8) & 0xFF);
    bytes += "\x31\x50\x30"sv;
    bytes += data;
    bytes += "\x1d(k\x03\x00\x31\x51\x30"sv; // print what was stored
    return bytes;
}

} // namespace printer::escpos
