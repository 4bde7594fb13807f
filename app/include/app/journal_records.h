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

// Called with each record in turn, to keep what it needs of it.
using JournalRecordHandler = std::function<void(JournalFields& record)>;

// Reads every record, with LF or CR LF line ends: the header aside, each line is handed to
// onRecord when it is well formed with every column, its text fields as the desk had them, and
// counted in the answer when it is not. A last line without its line end may be a record cut
// short that still parses, so it is one only when its bus file bears it out: a sale whose seat
// holds its ticket, a cancellation whose seat does not, a void whose record's change the file
// lacks.
int readJournalRecords(std::string_view text, const BusFileWitness& witness,
                       const JournalRecordHandler& onRecord);

} // namespace app
