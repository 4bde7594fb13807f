/*
 * Masks text byte by byte, so its length stays the same.
 */
#include "encoding/printable.h"

namespace encoding {

std::string printableAscii(std::string_view text) {
    std::string shown(text);
    for (char& c : shown) {
        // Bytes from 0x80 up fail one of the two tests whether char is signed or not.
        if (c < ' ' || c > '~') {
            c = '?';
        }
    }
    return shown;
}

} // namespace encoding
