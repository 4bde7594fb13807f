/*
 * Feeds bytes one at a time to mbrtowc, which keeps an unfinished character in state while partial
 * records that one was begun. In UTF-8, C3 yields nothing and a following B1 completes code F1.
 */
#include "character_decoder.h"

#include "encoding/cp1252.h"

namespace console {

namespace {

constexpr auto incomplete = static_cast<std::size_t>(-2);
constexpr auto invalid = static_cast<std::size_t>(-1);

} // namespace

bool CCharacterDecoder::take(char character, std::deque<int>& decoded) {
    wchar_t wide = 0;
    const std::size_t result = std::mbrtowc(&wide, &character, 1, &state);
    if (result == incomplete) {
        partial = true;
        return true;
    }
    if (result == invalid) {
        // After an error the conversion state is unspecified, so it is reset before another byte.
        // partial is left set for decode to see.
        state = std::mbstate_t{};
        return false;
    }
    partial = false;
    decoded.push_back(encoding::cp1252FromUnicode(static_cast<char32_t>(wide)));
    return true;
}

void CCharacterDecoder::decode(unsigned char byte, std::deque<int>& decoded) {
    const auto character = static_cast<char>(byte);
    if (take(character, decoded)) {
        return;
    }
    // In UTF-8, C3 then 41 gives undecodable followed by the letter A.
    decoded.push_back(undecodable);
    if (partial) {
        // What was begun is the part that does not decode; this byte may start a character.
        partial = false;
        if (!take(character, decoded)) {
            decoded.push_back(undecodable);
        }
    }
}

void CCharacterDecoder::abandon(std::deque<int>& decoded) {
    if (partial) {
        partial = false;
        state = std::mbstate_t{};
        decoded.push_back(undecodable);
    }
}

} // namespace console
