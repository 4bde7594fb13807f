#pragma once

#include <optional>
#include <string>
#include <string_view>

// The desk's text is Windows-1252, one byte a character, as the bus files store it; terminals
// and spreadsheets speak Unicode. These convert one character each way, and a text to UTF-8.

namespace encoding {

// The Unicode character of a Windows-1252 byte; the five bytes Windows-1252 leaves undefined
// come back as '?'.
char32_t unicodeFromCp1252(unsigned char byte);

// The Windows-1252 byte of a Unicode character, or '?' when Windows-1252 lacks it.
unsigned char cp1252FromUnicode(char32_t character);

// The Windows-1252 text in UTF-8.
std::string utf8FromCp1252(std::string_view text);

// The UTF-8 text in Windows-1252; none when it is not UTF-8 or holds a character Windows-1252
// lacks.
std::optional<std::string> cp1252FromUtf8(std::string_view text);
// UTF-8 text in Windows-1252: a character it lacks, or bytes that are no UTF-8, are '?' each.
std::string cp1252FromUtf8Lossy(std::string_view text);

} // namespace encoding
