/*
 * Converts text between Windows-1252 and UTF-8 by way of single Unicode characters. Bytes outside
 * 0x80 to 0x9F equal their code points, so one table covers the rest and serves both directions.
 * Of the two ways back from UTF-8, the strict one gives up at the first character it cannot carry
 * over, while the lossy one writes '?' and goes on; each has a decoder of its own.
 */
#include "encoding/cp1252.h"

#include <array>

namespace encoding {

namespace {

// Fills the slots of 0x81, 0x8D, 0x8F, 0x90 and 0x9D, so these five bytes do not survive a trip to
// Unicode and back: they return as 0x3F.
constexpr char32_t undefined = U'?';

// 0x80 to 0x9F, where Windows-1252 differs from Latin-1.
constexpr std::array<char32_t, 32> upperControlRange{
    U'\u20AC', undefined, U'\u201A', U'\u0192', U'\u201E', U'\u2026', U'\u2020', U'\u2021',
    U'\u02C6', U'\u2030', U'\u0160', U'\u2039', U'\u0152', undefined, U'\u017D', undefined,
    undefined, U'\u2018', U'\u2019', U'\u201C', U'\u201D', U'\u2022', U'\u2013', U'\u2014',
    U'\u02DC', U'\u2122', U'\u0161', U'\u203A', U'\u0153', undefined, U'\u017E', U'\u0178',
};

// The character a UTF-8 sequence starting at text[at] encodes, moving at past it; none when the
// bytes there are no shortest sequence of a character.
std::optional<char32_t> nextCharacter(std::string_view text, std::size_t& at) {
    const auto lead = static_cast<unsigned char>(text[at++]);
    if (lead < 0x80) {
        return lead;
    }
    std::size_t following = 0;
    char32_t character = 0;
    // The smallest value that needs this many bytes; a lower one was written longer than
    // necessary.
    char32_t least = 0;
    if ((lead & 0xE0) == 0xC0) {
        following = 1;
        character = lead & 0x1F;
        least = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        following = 2;
        character = lead & 0x0F;
        least = 0x800;
    } else {
        // Four-byte characters lie beyond anything Windows-1252 has.
        return std::nullopt;
    }
    for (std::size_t count = 0; count < following; ++count, ++at) {
        // The size is tested first, so text cut in the middle of a character ends here without a
        // read past its end.
        if (at >= text.size() || (static_cast<unsigned char>(text[at]) & 0xC0) != 0x80) {
            return std::nullopt;
        }
        character = (character << 6) | (static_cast<unsigned char>(text[at]) & 0x3F);
    }
    // For example, 0xC0 0xAF decodes to 0x2F, which is below 0x80 and belongs in one byte.
    if (character < least) {
        return std::nullopt;
    }
    return character;
}

} // namespace

char32_t unicodeFromCp1252(unsigned char byte) {
    if (byte >= 0x80 && byte < 0xA0) {
        return upperControlRange[byte - 0x80];
    }
    return byte;
}

std::string utf8FromCp1252(std::string_view text) {
    std::string utf8;
    for (const char byte : text) {
        const char32_t character = unicodeFromCp1252(static_cast<unsigned char>(byte));
        if (character < 0x80) {
            utf8 += static_cast<char>(character);
        } else if (character < 0x800) {
            utf8 += static_cast<char>(0xC0 | (character >> 6));
            utf8 += static_cast<char>(0x80 | (character & 0x3F));
        } else {
            // Three bytes are the most a table entry needs. Byte 0x80 becomes U+20AC and is
            // written as 0xE2 0x82 0xAC.
            utf8 += static_cast<char>(0xE0 | (character >> 12));
            utf8 += static_cast<char>(0x80 | ((character >> 6) & 0x3F));
            utf8 += static_cast<char>(0x80 | (character & 0x3F));
        }
    }
    return utf8;
}

unsigned char cp1252FromUnicode(char32_t character) {
    if (character < 0x80 || (character >= 0xA0 && character <= 0xFF)) {
        return static_cast<unsigned char>(character);
    }
    // A linear search through the 32 slots gives the byte as 0x80 plus the index. The code points
    // U+0080 to U+009F are not in the table, so they end as '?'.
    for (unsigned index = 0; index < upperControlRange.size(); ++index) {
        if (upperControlRange[index] == character && character != undefined) {
            return static_cast<unsigned char>(0x80 + index);
        }
    }
    return '?';
}

std::string cp1252FromUtf8Lossy(std::string_view text) {
    std::string cp1252;
    for (std::size_t at = 0; at < text.size();) {
        const auto lead = static_cast<unsigned char>(text[at]);
        // The leading one bits of the first byte give the length; 0 marks a byte that cannot start
        // a sequence, such as a continuation byte.
        const std::size_t length = lead < 0x80         ? 1
                                   : lead >> 5 == 0x6  ? 2
                                   : lead >> 4 == 0xE  ? 3
                                   : lead >> 3 == 0x1E ? 4
                                                       : 0;
        // The shift leaves the payload bits of the lead byte: 0x1F for two bytes, 0x0F for three,
        // 0x07 for four.
        char32_t character = length == 1 ? lead : lead & (0x7F >> length);
        bool whole = length > 0 && at + length <= text.size();
        for (std::size_t next = 1; whole && next < length; ++next) {
            const auto byte = static_cast<unsigned char>(text[at + next]);
            whole = byte >> 6 == 0x2;
            character = character << 6 | (byte & 0x3F);
        }
        cp1252 += whole ? static_cast<char>(cp1252FromUnicode(character)) : '?';
        // After a broken sequence only one byte is passed, so a valid character right behind it is
        // still read. A text that ends in 0xE2 0x82 gives two '?', while a whole four-byte
        // character gives one.
        at += whole ? length : 1;
    }
    return cp1252;
}

std::optional<std::string> cp1252FromUtf8(std::string_view text) {
    std::string converted;
    for (std::size_t at = 0; at < text.size();) {
        const std::optional<char32_t> character = nextCharacter(text, at);
        if (!character) {
            return std::nullopt;
        }
        const unsigned char byte = cp1252FromUnicode(*character);
        // A '?' from the conversion means a missing character unless the text really held a
        // question mark.
        if (byte == '?' && *character != U'?') {
            return std::nullopt;
        }
        converted += static_cast<char>(byte);
    }
    return converted;
}

} // namespace encoding
