/*
 * Writes journal records as CSV lines, reads them back, and decides whether a last line without
 * its line end counts as a record. journalLine and recordOf rely on the same nine columns in the
 * same order, so a change to one needs the other. For an unended last line, readJournalRecords has
 * evidenceNeeded work out what the bus file must say and compares that with the caller's witness;
 * seatEvidence gives such an answer from a loaded bus. firstRecordDay works on plain bytes
 * instead, without the CSV reader.
 */
#include "journal_records.h"

#include "bus/bus.h"
#include "encoding/cp1252.h"
#include "encoding/csv.h"

#include <algorithm>
#include <array>
#include <utility>

namespace store {

namespace {

constexpr std::size_t columnCount = 9;

struct OperationName {
    JournalOperation operation;
    const char* word;
};

// Serves both writing and reading: with a word changed here, lines already written with the old
// one are no longer records.
constexpr std::array<OperationName, 3> operationNames{{
    {JournalOperation::sale, "venta"},
    {JournalOperation::cancellation, "cancelacion"},
    {JournalOperation::voiding, "anulacion"},
}};

std::optional<JournalOperation> operationNamed(std::string_view word) {
    for (const OperationName& name : operationNames) {
        if (word == name.word) {
            return name.operation;
        }
    }
    return std::nullopt;
}

// The count matters beside the joined names: a quoted field holding "id,fecha" would join to the
// same text with only eight fields.
bool isHeader(const encoding::CsvRecord& line) {
    std::string names;
    for (std::size_t column = 0; column < line.fields.size(); ++column) {
        names += (column == 0 ? "" : ",") + line.fields[column];
    }
    return line.wellFormed && line.fields.size() == columnCount && names == journalHeader;
}

// A text field as the desk had it: encoding::csvTextField may have marked it.
std::string textOf(std::string& field) {
    return field.starts_with('\'') ? encoding::textOfCsvField(field) : std::move(field);
}

// The record, when the line is one with every column and an operation the journal knows.
std::optional<JournalRecord> recordOf(encoding::CsvRecord& line) {
    if (!line.wellFormed || line.fields.size() != columnCount) {
        return std::nullopt;
    }
    std::vector<std::string>& fields = line.fields;
    // This may move the field out, so it is not read again below.
    const std::optional<JournalOperation> operation = operationNamed(textOf(fields[3]));
    if (!operation) {
        return std::nullopt;
    }
    return JournalRecord{textOf(fields[0]), textOf(fields[1]),    textOf(fields[2]),
                         *operation,        textOf(fields[4]),    std::move(fields[5]),
                         textOf(fields[6]), std::move(fields[7]), textOf(fields[8])};
}

// The operation of the record a void undoes, found by its id and bus in the text before it.
std::optional<JournalOperation> voidedOperation(std::string_view before,
                                                const JournalRecord& voiding) {
    // A void carries the id of the record it undoes, so voids are passed over in the search. The
    // last match wins, as each one overwrites the one before. With no match the result is none,
    // and the unended void is then not taken as a record.
    std::optional<JournalOperation> operation;
    encoding::CCsvReader reader(before);
    while (std::optional<encoding::CsvRecord> line = reader.next()) {
        const std::optional<JournalRecord> record = recordOf(*line);
        if (record && record->id == voiding.id && record->bus == voiding.bus &&
            record->operation != JournalOperation::voiding) {
            operation = record->operation;
        }
    }
    return operation;
}

// What the bus file must say for the last line to be there: for a void, the opposite of what its
// record's change left.
std::optional<SeatEvidence> evidenceNeeded(const JournalRecord& record, std::string_view before) {
    // A sale needs holdsTicket and a cancellation lacksTicket. A void turns that round: if it
    // undoes a sale the seat must lack the ticket, and if it undoes a cancellation the seat must
    // hold it.
    std::optional<JournalOperation> operation = record.operation;
    const bool voiding = operation == JournalOperation::voiding;
    if (voiding) {
        operation = voidedOperation(before, record);
    }
    if (operation == JournalOperation::sale) {
        return voiding ? SeatEvidence::lacksTicket : SeatEvidence::holdsTicket;
    }
    if (operation == JournalOperation::cancellation) {
        return voiding ? SeatEvidence::holdsTicket : SeatEvidence::lacksTicket;
    }
    return std::nullopt;
}

} // namespace

const char* operationWord(JournalOperation operation) {
    for (const OperationName& name : operationNames) {
        if (operation == name.operation) {
            return name.word;
        }
    }
    return "";
}

// The line carries its own CR LF, so a caller appends it as it is.
std::string journalLine(const JournalRecord& record) {
    // The seat and the price are numbers and never marked.
    return encoding::csvTextField(record.id) + ',' + encoding::csvTextField(record.moment) + ',' +
           encoding::csvTextField(record.window) + ',' + operationWord(record.operation) + ',' +
           encoding::csvTextField(record.bus) + ',' + encoding::csvField(record.seat) + ',' +
           encoding::csvTextField(record.type) + ',' + encoding::csvField(record.price) + ',' +
           encoding::csvTextField(record.passenger) + "\r\n";
}

std::optional<JournalRecord> recordOfLine(std::string_view line) {
    if (line.ends_with('\r')) {
        line.remove_suffix(1);
    }
    encoding::CCsvReader reader(line);
    std::optional<encoding::CsvRecord> fields = reader.next();
    // A line that parses but leaves text behind is more than one record, and gives none.
    if (!fields || !reader.remaining().empty()) {
        return std::nullopt;
    }
    return recordOf(*fields);
}

std::optional<int> seatNumberOf(const JournalRecord& record) {
    const std::string& text = record.seat;
    // Four digits at most keep std::stoi within range, and digits alone keep out signs and spaces.
    // "007" gives 7, and "0" gives 0, which seatEvidence then answers with unknown.
    if (text.empty() || text.size() > 4 ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    return std::stoi(text);
}

SeatEvidence seatEvidence(const bus::CBus& bus, const JournalRecord& record) {
    const std::optional<int> number = seatNumberOf(record);
    if (!number || *number < 1 || *number > bus.getCapacity()) {
        return SeatEvidence::unknown;
    }
    // Records count seats from 1 and the bus from 0, so seat 12 is getSeat(11).
    const bus::Seat& seat = bus.getSeat(*number - 1);
    // Tested before the comparison below, which would answer lacksTicket for a held seat and so
    // bear out a cancellation the file says nothing about.
    if (seat.occupied == bus::heldSeatMark) {
        return SeatEvidence::unknown;
    }
    // All three must agree: a seat sold to another passenger, or as another type, lacks this
    // record's ticket. The bus keeps the name in CP1252, so it is converted to UTF-8 before it is
    // compared.
    const bool holds = seat.occupied == bus::soldSeatMark &&
                       std::string(1, seat.type) == record.type &&
                       encoding::utf8FromCp1252(seat.name) == record.passenger;
    return holds ? SeatEvidence::holdsTicket : SeatEvidence::lacksTicket;
}

int readJournalRecords(std::string_view text, const BusFileWitness& witness,
                       const JournalRecordHandler& onRecord) {
    int skippedLines = 0;
    encoding::CCsvReader reader(text);
    bool first = true;
    std::string_view rest = text;
    while (std::optional<encoding::CsvRecord> line = reader.next()) {
        // rest still holds what was unread before this line, so the difference in sizes is where
        // the line starts: with 100 bytes of text and 30 in rest, before is the first 70. It must
        // be taken before rest moves on.
        const std::string_view before = text.substr(0, text.size() - rest.size());
        rest = reader.remaining();
        // The flag is cleared by the first line whatever it holds, so a header further down is
        // counted as skipped, its "operacion" being no known operation.
        if (std::exchange(first, false) && isHeader(*line)) {
            continue;
        }
        std::optional<JournalRecord> record = recordOf(*line);
        if (record && !line->lineEnded) {
            const std::optional<SeatEvidence> needed = evidenceNeeded(*record, before);
            // Without a witness the line is dropped. An answer of unknown drops it too, as
            // evidenceNeeded only ever asks for holdsTicket or lacksTicket.
            if (!needed || !witness || witness(*record) != *needed) {
                record.reset();
            }
        }
        if (!record) {
            ++skippedLines;
            continue;
        }
        // The handler may move the fields out, since the record is not used after this call.
        onRecord(*record);
    }
    return skippedLines;
}

std::optional<std::string> firstRecordDay(std::string_view journalStart) {
    constexpr std::size_t dateLength = 10;
    // The first line is passed over as the header without being compared with it; without an LF
    // there is no record to read.
    const std::size_t headerEnd = journalStart.find('\n');
    if (headerEnd == std::string_view::npos) {
        return std::nullopt;
    }
    const std::string_view record = journalStart.substr(headerEnd + 1);
    const std::size_t idEnd = record.find(',');
    // The date's ten bytes must all be there: with the id "7" the comma is at 1, so the record
    // needs at least 12 bytes.
    if (idEnd == std::string_view::npos || record.size() < idEnd + 1 + dateLength) {
        return std::nullopt;
    }
    const std::string_view day = record.substr(idEnd + 1, dateLength);
    for (std::size_t at = 0; at < day.size(); ++at) {
        // Counted from 0, bytes 4 and 7 of "AAAA-MM-DD" are the dashes, and the other eight must
        // be digits.
        const bool dash = at == 4 || at == 7;
        if (dash ? day[at] != '-' : (day[at] < '0' || day[at] > '9')) {
            return std::nullopt;
        }
    }
    return std::string(day);
}

} // namespace store
