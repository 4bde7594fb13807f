#pragma once

#include "file_descriptor.h"
#include "journal_records.h"
#include "store/file_problem.h"
#include "store/station_store.h"

#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace store {

// A journal a close reads, named as its warnings name it, and the folder it lies in.
struct CloseJournal {
    std::string name; // "movimientos.csv", "archivo/2026-12-22.1/movimientos.csv"
    CFileDescriptor file;
    off_t size;                // as it was opened: what desks append meanwhile is another close's
    CFileDescriptor dayFolder; // an archived day's folder; not open for the current folder's

    // What its bus files say of a last line without its line end.
    BusFileWitness busFileWitness() const;
};

// The journals that may hold the records of a day, in the order they were written: those that
// --nuevo-dia put away under "archivo" for the day before, the day itself and the day after,
// each named day's ".1", ".2"… after it (a journal runs on past midnight until its new day, and
// is named after its first record's own date), then the folder's own. The last line of each
// without its line end is borne out or not by the bus files beside it. Folders are opened
// without following a link. An absent archive or journal is none; one that is there but
// cannot be read stops the close, with the problem said of its name. Each is opened, none read.
FileProblem closeJournalsOf(std::string_view day, std::vector<CloseJournal>& journals);

// Hands the day's records of the journals, the last first, each from its end back, to reader.
FileProblem readCloseJournals(const std::vector<CloseJournal>& journals, CDayRecordReader& reader);

} // namespace store
