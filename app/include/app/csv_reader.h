#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace app {

// One record of RFC 4180 text: its fields, unquoted, and whether it could be read whole.
struct CsvRecord {
    std::vector<std::string> fields;
    bool wellFormed = true; // false: a stray or unclosed quote, or text after a closing one
    bool lineEnded = true;  // false: the text's last line, without its line end
};

// Reads CSV records one by one out of text that stays alive while the reader does. A record ends
// at CRLF outside quotes, or at the end of the text, so a last line without its line end reads as
// any other. A record that is not well formed is skipped up to the next CRLF, so one bad line
// costs only itself.
class CCsvReader {
public:
    explicit CCsvReader(std::string_view text) : rest(text) {}

    // The next record; none once the text is used up.
    std::optional<CsvRecord> next();

private:
    std::string_view rest;
};

// The field as RFC 4180 writes it: quoted when it holds a comma, a quote or a line end, its
// quotes doubled.
std::string csvField(std::string_view text);

} // namespace app
