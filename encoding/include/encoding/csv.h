#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace encoding {

// One record of RFC 4180 text: its fields, unquoted, and whether it could be read whole.
struct [[nodiscard]] CsvRecord {
    std::vector<std::string> fields;
    bool wellFormed = true; // false: a stray or unclosed quote, or text after a closing one
    bool lineEnded = true;  // false: the text ended before a line end did
};

// Reads CSV records one by one out of text that stays alive while the reader does. A record ends
// at CR LF or LF outside quotes, or at the end of the text. A record that is not well formed is
// skipped up to the next line end, an unclosed quote's too, so one bad line costs only itself.
class CCsvReader {
public:
    explicit CCsvReader(std::string_view text) : rest(text) {}

    // The next record; none once the text is used up.
    std::optional<CsvRecord> next();
    // The text after the records read so far.
    std::string_view remaining() const { return rest; }

private:
    std::string_view rest;
};

// The field as RFC 4180 writes it: quoted when it holds a comma, a quote or a line end, its
// quotes doubled. For numbers; text goes through csvTextField.
std::string csvField(std::string_view text);

// A text field a spreadsheet takes as text: one that starts as a formula would (=, +, -, @, tab,
// CR) or with the mark itself gets a leading "'" and is quoted, so it never runs.
std::string csvTextField(std::string_view text);

// The text csvTextField was given: its one leading mark taken off.
std::string textOfCsvField(std::string_view field);

} // namespace encoding
