#pragma once

namespace console {

// Takes the character set of the terminal from the locale. The C and POSIX locales, and no
// locale at all, mean ASCII, yet the terminals clerks use send and show UTF-8: as modern runtimes
// do, such a locale is read as UTF-8. Every other character set is used as it is.
void adoptTerminalLocale();

} // namespace console
