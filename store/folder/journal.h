#pragma once

#include "folder_names.h"
#include "journal_records.h"
#include "store/file_problem.h"
#include "store/station_store.h"

#include <string>
#include <vector>

namespace bus {
class CBus;
struct SeatChange;
} // namespace bus

namespace store {

// The journal of every change, `movimientos.csv` in the folder: CSV as spreadsheets read it
// (RFC 4180, UTF-8, a header line), one record per committed sale and cancellation, with the
// local time, the window (login and terminal), the bus, the seat, the type, the price and the
// passenger. A record is written before its bus file is saved, under that bus's lock, and voided
// by an `anulacion` record of the same id when the save did not happen, so the journal and the
// bus files never disagree: see `voidRecordMissingFromBusFile`.
class CJournal {
public:
    static constexpr const char* fileName = journalFile;

    CJournal();

    // The whole journal, read without following a link; an absent one is empty. O_NONBLOCK keeps
    // a fifo put in its place from holding the open.
    static FileProblem readAll(std::string& content);

    // Appends the change's record, answered in written: its id names it for a later void.
    FileProblem record(const bus::CBus& bus, const bus::SeatChange& change, JournalRecord& written);
    // Voids the record of a change that was not made.
    FileProblem voidRecord(const bus::CBus& bus, const bus::SeatChange& change,
                           const std::string& id);
    // Under the folder's lock, with the bus as its file holds it: voids the bus's last record in
    // force when its change is not in the bus file, which is what a desk killed between the
    // record and the save leaves behind.
    FileProblem voidRecordMissingFromBusFile(const bus::CBus& bus);
    // The same, answering from that one reading of the journal the sales in force once settled.
    FileProblem voidRecordMissingFromBusFile(const bus::CBus& bus, SalesBySeat& sales);
    // Which record sold each seat of the bus, for the seats the journal has a sale in force of.
    static FileProblem salesInForce(const bus::CBus& bus, SalesBySeat& sales);

private:
    FileProblem append(const std::string& line);
    // Settles the bus against records in force, read once; the void it writes, if any, takes
    // its record out of them.
    FileProblem voidLastIfMissing(const bus::CBus& bus, std::vector<JournalRecord>& inForce);

    std::string window;
    std::string idPrefix;
    int sequence = 0;
};

} // namespace store
