#pragma once

#include "file_descriptor.h"
#include "journal.h"
#include "spare_file.h"
#include "store/file_problem.h"
#include "store/station_store.h"

#include <ctime>
#include <map>
#include <optional>
#include <span>
#include <string>

namespace bus {
class CBus;
struct SeatChange;
} // namespace bus

namespace store {

class CFolderLock;
struct BusFileRead;
struct Route;

enum class LoadOutcome {
    loaded,
    missing,  // no entry: the bus is untouched
    damaged,  // read, but not whole: copied aside, the bus repaired from what could be read
    unusable, // not a regular file, or it could not be read: every seat held, never saved over
};

// A bus file written whole for a bus of another capacity, under a route table since changed.
struct [[nodiscard]] OtherCapacity {
    int seats;
    bool anyTaken; // a seat sold or held: a sale the new capacity must not lose
};

struct [[nodiscard]] LoadReport {
    LoadOutcome outcome;
    std::string copyName; // where a damaged file was copied; empty if the copy failed
    FileProblem problem;  // why an unusable file could not be read, or a damaged one copied
};

// The bus files in the working directory. The buses only read and write streams; opening,
// replacing and keeping damaged files happens here. No file is opened through a link, and only
// regular files are read, copied or replaced.
class CBusStorage {
public:
    // Every write is made under folderLock, which outlives the storage.
    explicit CBusStorage(CFolderLock& folderLock);
    CBusStorage(const CBusStorage&) = delete;
    CBusStorage& operator=(const CBusStorage&) = delete;

    // Removes the leftovers "<fileName>.tmp-XXXXXX" of a run killed while saving or copying,
    // under the folder's lock, so another desk's save in progress keeps its file; without the
    // lock they stay.
    void sweepTemporaryFiles(const bus::CBus& bus);
    // A regular file of that name is there.
    bool exists(const bus::CBus& bus) const;
    // The bus's file, when it is a sound one written for another number of seats.
    std::optional<OtherCapacity> otherCapacityOf(const bus::CBus& bus) const;
    // A damaged file is first copied byte for byte to "<fileName>.damaged", or ".damaged.1",
    // ".damaged.2"…, never replacing an earlier copy. A file that could not be read or copied is
    // never saved over during this run, so it is not lost.
    LoadReport load(bus::CBus& bus);
    // The same under the folder's lock, as a desk starts, so that a damaged copy is made once,
    // then settled against the journal; without the lock it is loaded, not settled.
    LoadReport loadLocked(bus::CBus& bus);
    // Under the folder's lock, the buses just loaded whole: settled against the journal from one
    // reading of it.
    void settle(std::span<bus::CBus* const> loaded);
    // Which record sold each seat the bus does not show free, under the folder's lock.
    FileProblem salesInForce(const bus::CBus& bus, SalesBySeat& sales);
    // Whether save may replace the bus's file at all; a bus that may not takes no change.
    bool canSave(const bus::CBus& bus) const;
    // Replaces the file atomically: a temporary file written whole and synced, renamed over the
    // old one, then the directory synced. On any failure the old file stays as it was, and the
    // answer says why.
    FileProblem save(const bus::CBus& bus);
    // Creates the file only where nothing is there yet, so two desks starting at once in an
    // empty folder create it once; created tells whether this desk did.
    FileProblem create(const bus::CBus& bus, bool& created);

    // Reads the file again when another desk replaced it since this desk last read or wrote
    // it, so the bus shows what the file holds now; nothing when it was not read.
    std::optional<LoadReport> refresh(bus::CBus& bus);
    // Makes a confirmed change under the folder's lock, against the file as it is at that moment:
    // read again, checked, written to the journal, applied, saved, then the lock is let go. The
    // lock is never held while the clerk is waited for, and never waited for without end.
    CommitResult commit(bus::CBus& bus, const bus::SeatChange& change);
    // The shutdown's save: under the folder's lock, from what the file holds, so it never writes
    // over another desk's newer file. It waits for the lock through an end asked for.
    FileProblem reloadAndSave(bus::CBus& bus);

private:
    struct KnownFile {
        std::string bytes; // as last read or written
        LoadOutcome outcome;
    };

    LoadReport loadFrom(bus::CBus& bus, const BusFileRead& read);
    // How the file loaded when it last held what was read now; none when it changed since.
    std::optional<LoadOutcome> knownOutcome(const std::string& fileName,
                                            const BusFileRead& read) const;
    // A save without the folder synced: the caller syncs it.
    FileProblem replaceFile(const bus::CBus& bus);

    CFolderLock& folderLock;
    std::map<std::string, FileProblem> unsaveable; // by file name
    std::map<std::string, KnownFile> known;        // by file name
    CJournal journal;
    CSpareFile spare; // the next commit's bus file, made ahead
};

// A route's bus file with no desk's storage, for the new day, under the folder's lock the caller
// holds.

// Loads it as a desk's start does, a damaged file copied aside, and voids in journal the record a
// file read whole never took.
void settleBusFile(const Route& route, CJournal& journal);
// Replaces it, as a save does, with the file of the route's bus with every seat free; the folder
// is left for the caller to sync once for all five.
FileProblem saveEmptyBusFile(const Route& route);

} // namespace store
