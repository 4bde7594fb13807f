#pragma once

#include "console/console.h"

#include <cwchar>
#include <deque>

namespace console {

// Turns the bytes the terminal sends, in the locale's character set, into the desk's
// Windows-1252 codes, one byte at a time so that it can sit between reads. A sequence the
// character set cannot decode becomes one `undecodable`, and the byte that broke it starts the
// next one, so nothing typed after it is lost.
class CCharacterDecoder {
public:
    // Stands for a sequence that does not decode: a typed line shows it as '?', a key read skips
    // it.
    static constexpr int undecodable = -2;
    static_assert(undecodable != endOfInput && undecodable != descriptorReadable);

    // Appends to decoded what the byte completes: nothing, one code, or `undecodable` and one.
    void decode(unsigned char byte, std::deque<int>& decoded);
    // Ends a sequence cut short (by a special key or the end of input): `undecodable` when one
    // was begun.
    void abandon(std::deque<int>& decoded);

private:
    // One byte onto what was begun; false when it cannot continue it.
    bool take(char character, std::deque<int>& decoded);

    std::mbstate_t state{};
    bool partial = false;
};

} // namespace console
