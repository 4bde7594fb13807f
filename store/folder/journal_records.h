#pragma once

#include "store/journal_record.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace bus {
class CBus;
} // namespace bus

namespace store {

// The header line, the columns' names in their order.
inline constexpr char journalHeader[] =
    "id,fecha,ventanilla,operacion,camion,asiento,tipo,precio,pasajero";

// "venta", "cancelacion", "anulacion".
const char* operationWord(JournalOperation operation);

// The record's line, ended as RFC 4180 ends them; no text field starts a spreadsheet formula.
std::string journalLine(const JournalRecord& record);

// The record one line holds, its LF taken off and its CR too, when the line is one with every
// column and a known operation; the header is none.
std::optional<JournalRecord> recordOfLine(std::string_view line);

// The seat number a record names, when it is one a bus file could have.
std::optional<int> seatNumberOf(const JournalRecord& record);

// What a bus file says of a record's ticket: that its seat holds it (sold, of its type, to its
// passenger), that it does not, or nothing (no such seat, a seat held as unreadable, a file that
// could not be read whole).
enum class [[nodiscard]] SeatEvidence{holdsTicket, lacksTicket, unknown};

SeatEvidence seatEvidence(const bus::CBus& bus, const JournalRecord& record);

// Asked of the bus file of a journal's last line when the text ends before its line end.
using BusFileWitness = std::function<SeatEvidence(const JournalRecord& record)>;

// Called with each record in turn, to keep what it needs of it.
using JournalRecordHandler = std::function<void(JournalRecord& record)>;

// Reads every record, with LF or CR LF line ends: the header aside, each line is handed to
// onRecord when it is well formed with every column and a known operation, its text fields as
// the desk had them, and counted in the answer when it is not. A last line without its line end
// may be a record cut short that still parses, so it is one only when its bus file bears it out:
// a sale whose seat holds its ticket, a cancellation whose seat does not, a void whose record's
// change the file lacks.
int readJournalRecords(std::string_view text, const BusFileWitness& witness,
                       const JournalRecordHandler& onRecord);

// The day of the journal's first record, "AAAA-MM-DD", from the start of the journal's text,
// read from the date's own bytes so that a record cut short after its date still names its day;
// nullopt when there is no record or its date is not one.
std::optional<std::string> firstRecordDay(std::string_view journalStart);

} // namespace store
