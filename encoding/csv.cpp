#include "encoding/csv.h"

namespace encoding {

namespace {

constexpr char textMark = '\'';
// What makes a spreadsheet read a cell as a formula, and the mark, which must round-trip.
constexpr std::string_view formulaStarts = "=+-@\t\r'";

bool startsAsFormula(std::string_view text) {
    return !text.empty() && formulaStarts.find(text.front()) != std::string_view::npos;
}

std::string quoted(std::string_view text) {
    std::string field = "\"";
    for (const char c : text) {
        field += c;
        if (c == '"') {
            field += '"';
        }
    }
    return field + '"';
}

} // namespace

std::string csvField(std::string_view text) {
    if (text.find_first_of(",\"\r\n") == std::string_view::npos) {
        return std::string(text);
    }
    return quoted(text);
}

std::string csvTextField(std::string_view text) {
    if (!startsAsFormula(text)) {
        return csvField(text);
    }
    return quoted(textMark + std::string(text));
}

std::string textOfCsvField(std::string_view field) {
    // Only what csvTextField marks loses a mark, so an older journal's "'Brien" stays whole.
    if (field.size() >= 2 && field.front() == textMark && startsAsFormula(field.substr(1))) {
        field.remove_prefix(1);
    }
    return std::string(field);
}

std::optional<CsvRecord> CCsvReader::next() {
    if (rest.empty()) {
        return std::nullopt;
    }
    CsvRecord record;
    std::string field;
    std::size_t at = 0;
    bool quoted = false;       // inside a quoted field
    bool afterClosing = false; // a quoted field just closed: only a separator may follow
    while (at < rest.size()) {
        const char c = rest[at];
        if (quoted) {
            if (c != '"') {
                field += c;
                ++at;
            } else if (at + 1 < rest.size() && rest[at + 1] == '"') {
                field += '"';
                at += 2;
            } else {
                quoted = false;
                afterClosing = true;
                ++at;
            }
        } else if (c == '\n' || rest.substr(at).starts_with("\r\n")) {
            break;
        } else if (c == ',') {
            record.fields.push_back(std::move(field));
            field.clear();
            afterClosing = false;
            ++at;
        } else if (c == '"' && field.empty() && !afterClosing) {
            quoted = true;
            ++at;
        } else if (afterClosing || c == '"') {
            record.wellFormed = false;
            break;
        } else {
            field += c;
            ++at;
        }
    }
    record.fields.push_back(std::move(field));
    if (quoted) {
        // Cut in a quoted field: the line ends where its first line end is, so a record written
        // after a cut one is still read.
        record.wellFormed = false;
        at = 0;
    }
    const std::size_t end = rest.find('\n', at);
    record.lineEnded = end != std::string_view::npos;
    rest = record.lineEnded ? rest.substr(end + 1) : std::string_view{};
    return record;
}

} // namespace encoding
