#pragma once

// The desk's text is Windows-1252, one byte a character, as the bus files store it; terminals
// speak Unicode. These convert one character each way.

namespace console {

// The Unicode character of a Windows-1252 byte; the five bytes Windows-1252 leaves undefined
// come back as '?'.
char32_t unicodeFromCp1252(unsigned char byte);

// The Windows-1252 byte of a Unicode character, or '?' when Windows-1252 lacks it.
unsigned char cp1252FromUnicode(char32_t character);

} // namespace console
