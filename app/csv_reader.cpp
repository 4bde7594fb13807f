/*
 * Converts between CSV text and plain fields. csvField quotes one field for writing, while next()
 * walks the unread text a character at a time, tracking whether it is inside quotes or just past a
 * closing one. A call that finds text cuts one record off the front of rest, so records come out
 * in order.
 */
#include "app/csv_reader.h"

namespace app {

std::string csvField(std::string_view text) {
    if (text.find_first_of(",\"\r\n") == std::string_view::npos) {
        return std::string(text);
    }
    std::string quoted = "\"";
    // The text a"b comes out as "a""b".
    for (const char c : text) {
        quoted += c;
        if (c == '"') {
            quoted += '"';
        }
    }
    return quoted + '"';
}

namespace {

constexpr std::string_view lineEnd = "\r\n";

} // namespace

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
        } else if (rest.substr(at).starts_with(lineEnd)) {
            // The position stays on the CRLF, so the search after the loop finds it at once.
            break;
        } else if (c == ',') {
            record.fields.push_back(std::move(field));
            // A moved-from string has no promised content, and the opening-quote test needs an
            // empty field.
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
    // Pushed even when empty: "a," gives two fields and a blank line gives one.
    record.fields.push_back(std::move(field));
    if (quoted) {
        record.wellFormed = false;
    }
    const std::size_t end = rest.find(lineEnd, at);
    record.lineEnded = end != std::string_view::npos;
    // A final CRLF leaves rest empty, so no extra blank record follows.
    rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + lineEnd.size());
    return record;
}

} // namespace app
