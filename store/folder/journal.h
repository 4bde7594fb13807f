#pragma once

#include "file_descriptor.h"
#include "folder_names.h"
#include "journal_index.h"
#include "journal_records.h"
#include "store/file_problem.h"
#include "store/station_store.h"
#include "sync_aside.h"

#include <optional>
#include <span>
#include <string>
#include <sys/types.h>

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

    // Whether a call looks at the journal again first, or goes on from the look an earlier call
    // made under the same hold of the folder's lock: nothing else writes it meanwhile.
    enum class Look { anew, asLastSeen };

    CJournal();

    // Each call below is made under the folder's lock. The journal is read without following a
    // link, O_NONBLOCK keeping a fifo put in its place from holding the open; an absent one holds
    // nothing. It stays open between calls while the folder's entry names the same file.

    // Appends the change's record, answered in written: its id names it for a later void. Its
    // sync runs aside meanwhile, so the caller can make ready what needs no record yet; the record
    // holds only once finishRecord answers no problem, which comes before any other call.
    FileProblem startRecord(const bus::CBus& bus, const bus::SeatChange& change,
                            JournalRecord& written, Look look = Look::anew);
    // Whether the record started is synced, once its sync is done; for another of the desk's
    // threads while the desk waits for it, before finishRecord.
    [[nodiscard]] bool recordSynced() const;
    // Once the record's sync is done: kept, or taken back out of the journal when the sync failed.
    FileProblem finishRecord();
    // Voids the record of a change that was not made.
    FileProblem voidRecord(const bus::CBus& bus, const bus::SeatChange& change,
                           const std::string& id);
    // With the bus as its file holds it: voids the bus's last record in force when its change is
    // not in the bus file, which is what a desk killed between the record and the save leaves
    // behind.
    FileProblem voidRecordMissingFromBusFile(const bus::CBus& bus);
    // The same for each bus, from one reading of the journal back from its end.
    FileProblem voidRecordsMissingFromBusFiles(std::span<bus::CBus* const> buses);
    // The id of the record that sold the seat, when its sale is in force; empty when not.
    FileProblem saleInForce(const bus::CBus& bus, int seat, std::string& id,
                            Look look = Look::anew);
    // Which record sold each seat the bus does not show free, for those a sale is in force of.
    FileProblem salesInForce(const bus::CBus& bus, SalesBySeat& sales);

private:
    // Brings the index up to the journal as it is now; create makes an absent one.
    FileProblem look(bool create);
    // A look unless told to go on from the last, and the last found the journal there.
    FileProblem lookUnlessSeen(Look look, bool create);
    FileProblem createWithHeader();
    // After a look: the record at the end of the journal's whole lines, synced.
    FileProblem append(const JournalRecord& record);
    // After a look: the record written at the end of the journal's whole lines, not yet synced.
    FileProblem appendUnsynced(const JournalRecord& record);
    // The last record written, once synced.
    FileProblem keepWritten(FileProblem synced);
    // After a look: settles the bus against its last record in force.
    FileProblem voidLastIfMissing(const bus::CBus& bus);

    std::string window;
    std::string idPrefix;
    int sequence = 0;
    CFileDescriptor file;
    dev_t openDevice = 0;
    ino_t openInode = 0;
    int writeError = 0; // why the open journal cannot be written, when it was opened to read
    CJournalIndex index;
    // The record written last and its place, until it is synced and kept.
    struct Unsynced {
        JournalRecord record;
        std::string text;
        off_t start = 0;
    };
    std::optional<Unsynced> unsynced;
    std::optional<CSyncUnderWay> syncing;
};

} // namespace store
