#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace bus {
class CBus;
} // namespace bus

namespace app {

// The columns of a journal record, in the header's order.
enum JournalColumn : std::size_t {
    idColumn,
    dateColumn,
    windowColumn,
    operationColumn,
    busColumn,
    seatColumn,
    typeColumn,
    priceColumn,
    passengerColumn,
    journalColumnCount
};

// A record as read back, one text per column, each as the desk had it before writing it.
using JournalFields = std::vector<std::string>;

inline constexpr char saleOperation[] = "venta";
inline constexpr char cancellationOperation[] = "cancelacion";
inline constexpr char voidingOperation[] = "anulacion";

// What a bus file says of a record's ticket: that its seat holds it (sold, of its type, to its
// passenger), that it does not, or nothing (no such seat, a seat held as unreadable, a file that
// could not be read whole).
enum class SeatEvidence { holdsTicket, lacksTicket, unknown };

SeatEvidence seatEvidence(const bus::CBus& bus, const JournalFields& record);

// Asked of the bus file of a journal's last line when the text ends before its line end.
using BusFileWitness = std::function<SeatEvidence(const JournalFields& record)>;

// The records of a journal's text, and what in it is not one.
struct JournalRecords {
    std::vector<JournalFields> records; // well formed, with every column; no header
    int skippedLines = 0;               // the header aside
};

// Reads every record, with LF or CR LF line ends. A last line without its line end may be a
// record cut short that still parses, so it is one only when its bus file bears it out: a sale
// whose seat holds its ticket, a cancellation whose seat does not, a void whose record's change
// the file lacks. Otherwise it is skipped with the lines that are not records.
JournalRecords journalRecordsOf(std::string_view text, const BusFileWitness& witness);

} // namespace app
