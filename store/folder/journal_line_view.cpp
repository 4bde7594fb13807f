/*
 * Reads a journal line as a record, leaving its fields in place when it can. recordViewOfLine
 * splits a line free of quotes and text marks at its commas and returns views into it. A line with
 * either goes through the CSV reader, which fills the caller's JournalRecord, and the views then
 * point there. Both ways need nine columns and an exact operation word.
 */
#include "journal_line_view.h"

#include "encoding/csv.h"
#include "journal_records.h"

#include <array>
#include <string>
#include <utility>
#include <vector>

namespace store {

namespace {

constexpr std::size_t columnCount = 9;
constexpr char textMark = '\'';

using Fields = std::array<std::string_view, columnCount>;
// The columns that hold text, which csvTextField writes; the seat and the price are numbers.
constexpr std::array<std::size_t, 7> textColumns{0, 1, 2, 3, 4, 6, 8};

// Compares with operationWord, so the words written and the words read here come from one table.
std::optional<JournalOperation> operationNamed(std::string_view word) {
    for (const JournalOperation operation :
         {JournalOperation::sale, JournalOperation::cancellation, JournalOperation::voiding}) {
        if (word == operationWord(operation)) {
            return operation;
        }
    }
    return std::nullopt;
}

std::string_view withoutLineEnd(JournalLine line) {
    if (line.ended && line.text.ends_with('\r')) {
        line.text.remove_suffix(1);
    }
    return line.text;
}

// The columns of a line without quotes, split at its commas; none when there are not nine.
std::optional<Fields> plainFieldsOf(std::string_view text) {
    Fields fields;
    std::size_t column = 0;
    for (;;) {
        const std::size_t comma = text.find(',');
        // The ninth column takes the rest of the text, so a line needs exactly eight commas; one
        // ending in a comma has an empty last field. This branch returns either way, which keeps
        // the index below inside the array.
        if (column == columnCount - 1) {
            if (comma != std::string_view::npos) {
                return std::nullopt;
            }
            fields[column] = text;
            return fields;
        }
        if (comma == std::string_view::npos) {
            return std::nullopt;
        }
        fields[column++] = text.substr(0, comma);
        text.remove_prefix(comma + 1);
    }
}

// A text field as the desk had it: csvTextField may have marked it.
std::string textOf(std::string& field) {
    // An unmarked field is moved out, so each field can be read only once.
    return field.starts_with(textMark) ? encoding::textOfCsvField(field) : std::move(field);
}

// The line read whole by the CSV reader, its fields kept in unquoted.
std::optional<JournalRecordView> quotedRecordOf(std::string_view text, JournalRecord& unquoted) {
    encoding::CCsvReader reader(text);
    std::optional<encoding::CsvRecord> line = reader.next();
    // Text left after the first record means the line held more than one, so it is refused whole.
    if (!line || !line->wellFormed || line->fields.size() != columnCount ||
        !reader.remaining().empty()) {
        return std::nullopt;
    }
    std::vector<std::string>& fields = line->fields;
    const std::optional<JournalOperation> operation = operationNamed(textOf(fields[3]));
    if (!operation) {
        return std::nullopt;
    }
    // The views returned below point into this record, so changing it afterwards spoils them.
    unquoted = {textOf(fields[0]), textOf(fields[1]),    textOf(fields[2]),
                *operation,        textOf(fields[4]),    std::move(fields[5]),
                textOf(fields[6]), std::move(fields[7]), textOf(fields[8])};
    return viewOf(unquoted);
}

} // namespace

bool isJournalHeader(JournalLine line) {
    encoding::CCsvReader reader(withoutLineEnd(line));
    const std::optional<encoding::CsvRecord> read = reader.next();
    if (!read || !read->wellFormed || read->fields.size() != columnCount) {
        return false;
    }
    std::string names;
    // The names are joined after the reader took their quotes off, so a header with quoted names
    // matches too.
    for (std::size_t column = 0; column < columnCount; ++column) {
        names += (column == 0 ? "" : ",") + read->fields[column];
    }
    return names == journalHeader;
}

std::optional<JournalRecordView> recordViewOfLine(JournalLine line, JournalRecord& unquoted) {
    const std::string_view text = withoutLineEnd(line);
    // A comma inside quotes is text: split plainly, "a,b" in quotes would count as two columns.
    if (text.find('"') != std::string_view::npos) {
        return quotedRecordOf(text, unquoted);
    }
    const std::optional<Fields> fields = plainFieldsOf(text);
    if (!fields) {
        return std::nullopt;
    }
    // The seat and the price are not looked at, since journalLine never marks them.
    for (const std::size_t column : textColumns) {
        if ((*fields)[column].starts_with(textMark)) {
            return quotedRecordOf(text, unquoted);
        }
    }
    const std::optional<JournalOperation> operation = operationNamed((*fields)[3]);
    if (!operation) {
        return std::nullopt;
    }
    const Fields& columns = *fields;
    return JournalRecordView{columns[0], columns[1], columns[2], *operation, columns[4],
                             columns[5], columns[6], columns[7], columns[8]};
}

// The views point into record, so a temporary passed here leaves them dangling once the statement
// ends.
JournalRecordView viewOf(const JournalRecord& record) {
    return {record.id,   record.moment, record.window, record.operation, record.bus,
            record.seat, record.type,   record.price,  record.passenger};
}

JournalRecord recordOfView(const JournalRecordView& view) {
    return {std::string(view.id),   std::string(view.moment), std::string(view.window),
            view.operation,         std::string(view.bus),    std::string(view.seat),
            std::string(view.type), std::string(view.price),  std::string(view.passenger)};
}

} // namespace store
