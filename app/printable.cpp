#include "app/printable.h"

namespace app {

std::string printableAscii(std::string_view text) {
    std::string shown(text);
    for (char& c : shown) {
        if (c < ' ' || c > '~') {
            c = '?';
        }
    }
    return shown;
}

} // namespace app
