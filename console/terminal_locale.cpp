#include "terminal_locale.h"

#include <array>
#include <clocale>
#include <cstring>
#include <langinfo.h>

namespace console {

namespace {

bool characterSetIsAscii() {
    const char* codeset = nl_langinfo(CODESET);
    return std::strcmp(codeset, "ANSI_X3.4-1968") == 0 || std::strcmp(codeset, "ASCII") == 0 ||
           std::strcmp(codeset, "US-ASCII") == 0;
}

} // namespace

void adoptTerminalLocale() {
    std::setlocale(LC_ALL, "");
    if (!characterSetIsAscii()) {
        return;
    }
    // Only the character set changes: C.UTF-8 is C in every other respect.
    constexpr std::array utf8Locales{"C.UTF-8", "C.utf8", "en_US.UTF-8"};
    for (const char* name : utf8Locales) {
        if (std::setlocale(LC_CTYPE, name) != nullptr) {
            return;
        }
    }
}

} // namespace console
