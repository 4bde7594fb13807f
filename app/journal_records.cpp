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

// The seat and price are numbers, written as they are; every other column is text.
bool isText(std::size_t column) {
    return column != seatColumn && column != priceColumn;
}

bool isHeader(const CsvRecord& line) {
    std::string names;
    for (std::size_t column = 0; column < line.fields.size(); ++column) {
        names += (column == 0 ? "" : ",") + line.fields[column];
    }
    return line.wellFormed && line.fields.size() == journalColumnCount && names == CJournal::header;
}

std::optional<int> seatNumberOf(const std::string& text) {
    if (text.empty() || text.size() > 4 ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    return std::stoi(text);
}

// What the bus file must say for the record to be there: for a void, the opposite of what its
// record's change left, the record found by its id and bus.
std::optional<SeatEvidence> evidenceNeeded(const JournalFields& record,
                                           const std::vector<JournalFields>& before) {
    const std::string& operation = record[operationColumn];
    if (operation == saleOperation) {
        return SeatEvidence::holdsTicket;
    }
    if (operation == cancellationOperation) {
        return SeatEvidence::lacksTicket;
    }
    if (operation != voidingOperation) {
        return std::nullopt;
    }
    const auto voided = std::find_if(before.rbegin(), before.rend(), [&](const JournalFields& r) {
        return r[idColumn] == record[idColumn] && r[busColumn] == record[busColumn] &&
               r[operationColumn] != voidingOperation;
    });
    if (voided == before.rend()) {
        return std::nullopt;
    }
    return (*voided)[operationColumn] == saleOperation ? SeatEvidence::lacksTicket
                                                       : SeatEvidence::holdsTicket;
}

} // namespace

SeatEvidence seatEvidence(const bus::CBus& bus, const JournalFields& record) {
    const std::optional<int> number = seatNumberOf(record[seatColumn]);
    if (!number || *number < 1 || *number > bus.getCapacity()) {
        return SeatEvidence::unknown;
    }
    const bus::Seat& seat = bus.getSeat(*number - 1);
    if (seat.occupied == bus::heldSeatMark) {
        return SeatEvidence::unknown;
    }
    const bool holds = seat.occupied == 1 && std::string(1, seat.type) == record[typeColumn] &&
                       console::utf8FromCp1252(seat.name) == record[passengerColumn];
    return holds ? SeatEvidence::holdsTicket : SeatEvidence::lacksTicket;
}

JournalRecords journalRecordsOf(std::string_view text, const BusFileWitness& witness) {
    JournalRecords read;
    CCsvReader reader(text);
    bool first = true;
    while (std::optional<CsvRecord> line = reader.next()) {
        if (std::exchange(first, false) && isHeader(*line)) {
            continue;
        }
        if (!line->wellFormed || line->fields.size() != journalColumnCount) {
            ++read.skippedLines;
            continue;
        }
        JournalFields record = std::move(line->fields);
        for (std::size_t column = 0; column < record.size(); ++column) {
            if (isText(column)) {
                record[column] = textOfCsvField(record[column]);
            }
        }
        if (!line->lineEnded) {
            const std::optional<SeatEvidence> needed = evidenceNeeded(record, read.records);
            if (!needed || !witness || witness(record) != *needed) {
                ++read.skippedLines;
                continue;
            }
        }
        read.records.push_back(std::move(record));
    }
    return read;
}

} // namespace app
