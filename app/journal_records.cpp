/*
 * Turns the journal's text back into records and weighs them against a bus. readJournalRecords
 * walks the lines in order, hands each whole record to the caller's handler and counts the lines
 * it leaves out. A last line without its line end may have been cut short, so it is taken only
 * when the caller's witness answers what evidenceNeeded asks for. seatEvidence gives such an
 * answer from the seats of a loaded bus.
 */
#include "app/journal_records.h"

#include "app/csv_reader.h"
#include "app/journal.h"
#include "bus/bus.h"
#include "console/cp1252.h"

#include <algorithm>
#include <optional>
#include <utility>

namespace app {

namespace {

// The seat and price are numbers, written as they are; every other column is text, which
// csvTextField may have marked.
bool isText(std::size_t column) {
    return column != seatColumn && column != priceColumn;
}

bool isHeader(const CsvRecord& line) {
    std::string names;
    for (std::size_t column = 0; column < line.fields.size(); ++column) {
        names += (column == 0 ? "" : ",") + line.fields[column];
    }
    // The count matters beside the joined names: a single quoted field holding the whole header,
    // commas included, would join to the same text.
    return line.wellFormed && line.fields.size() == journalColumnCount && names == CJournal::header;
}

std::optional<int> seatNumberOf(const std::string& text) {
    // Four digits at most keep stoi from overflowing. "0012" gives 12, while "", "+5" and "12345"
    // give no number.
    if (text.empty() || text.size() > 4 ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    return std::stoi(text);
}

// The record as read back, when the line is one with every column.
std::optional<JournalFields> fieldsOf(CsvRecord& line) {
    // The fields are moved out of line, so a caller may afterwards use only its other members.
    if (!line.wellFormed || line.fields.size() != journalColumnCount) {
        return std::nullopt;
    }
    JournalFields record = std::move(line.fields);
    for (std::size_t column = 0; column < record.size(); ++column) {
        // An apostrophe in front is the sign that a text field may have been marked; without one
        // the field is kept as read.
        if (isText(column) && record[column].starts_with('\'')) {
            record[column] = textOfCsvField(record[column]);
        }
    }
    return record;
}

// The operation of the record a void undoes, found by its id and bus in the text before it.
std::optional<std::string> voidedOperation(std::string_view before, const JournalFields& voiding) {
    std::optional<std::string> operation;
    CCsvReader reader(before);
    while (std::optional<CsvRecord> line = reader.next()) {
        const std::optional<JournalFields> record = fieldsOf(*line);
        if (record && (*record)[idColumn] == voiding[idColumn] &&
            (*record)[busColumn] == voiding[busColumn] &&
            (*record)[operationColumn] != voidingOperation) {
            // No early stop: if several records share the id and bus, the last one before the void
            // counts.
            operation = (*record)[operationColumn];
        }
    }
    return operation;
}

// What the bus file must say for the last line to be there: for a void, the opposite of what its
// record's change left.
std::optional<SeatEvidence> evidenceNeeded(const JournalFields& record, std::string_view before) {
    std::optional<std::string> operation = record[operationColumn];
    bool voiding = false;
    if (operation == voidingOperation) {
        operation = voidedOperation(before, record);
        voiding = true;
    }
    if (operation == saleOperation) {
        // A void of a sale needs the seat without the ticket, and a void of a cancellation needs
        // it back. A void whose record is not found falls through to no answer, and its line is
        // skipped.
        return voiding ? SeatEvidence::lacksTicket : SeatEvidence::holdsTicket;
    }
    if (operation == cancellationOperation) {
        return voiding ? SeatEvidence::holdsTicket : SeatEvidence::lacksTicket;
    }
    return std::nullopt;
}

} // namespace

// Seats are numbered from 1 but indexed from 0, so seat 12 is getSeat(11). A held seat or a number
// outside the bus proves nothing either way. Type and passenger must both match; the price is not
// compared. A name cut from "Ana Maria" to "Ana Mar" therefore does not pass for the ticket sold.
SeatEvidence seatEvidence(const bus::CBus& bus, const JournalFields& record) {
    const std::optional<int> number = seatNumberOf(record[seatColumn]);
    if (!number || *number < 1 || *number > bus.getCapacity()) {
        return SeatEvidence::unknown;
    }
    const bus::Seat& seat = bus.getSeat(*number - 1);
    if (seat.occupied == bus::heldSeatMark) {
        return SeatEvidence::unknown;
    }
    const bool holds = seat.occupied == bus::soldSeatMark &&
                       std::string(1, seat.type) == record[typeColumn] &&
                       console::utf8FromCp1252(seat.name) == record[passengerColumn];
    return holds ? SeatEvidence::holdsTicket : SeatEvidence::lacksTicket;
}

int readJournalRecords(std::string_view text, const BusFileWitness& witness,
                       const JournalRecordHandler& onRecord) {
    int skippedLines = 0;
    CCsvReader reader(text);
    bool first = true;
    std::string_view rest = text;
    while (std::optional<CsvRecord> line = reader.next()) {
        // rest still begins at the line just read, as it is moved on only afterwards. With 300
        // bytes of text and 60 in rest, before is the first 240, without the line itself.
        const std::string_view before = text.substr(0, text.size() - rest.size());
        rest = reader.remaining();
        if (std::exchange(first, false) && isHeader(*line)) {
            continue;
        }
        std::optional<JournalFields> record = fieldsOf(*line);
        if (record && !line->lineEnded) {
            const std::optional<SeatEvidence> needed = evidenceNeeded(*record, before);
            // With no witness, or one that answers unknown, an unended last line is skipped and
            // counted.
            if (!needed || !witness || witness(*record) != *needed) {
                record.reset();
            }
        }
        if (!record) {
            ++skippedLines;
            continue;
        }
        onRecord(*record);
    }
    return skippedLines;
}

} // namespace app
