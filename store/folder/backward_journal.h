#pragma once

#include "journal_records.h"
#include "store/file_problem.h"
#include "store/station_store.h"

#include <string_view>
#include <sys/types.h>

namespace store {

// Hands the records of the journal named name, open on descriptor and size bytes long, to reader
// from its end back to its start, one block of the file in memory at a time, and then how many
// of its lines were no record. The records are those readJournalRecords reads: a last line
// without its line end is one only when witness bears it out, and a void there is judged by the
// record it voids, which comes after it; it is handed just before that record. Why the reading
// stopped, when it could not reach the journal's start.
FileProblem readJournalBackwards(std::string_view name, int descriptor, off_t size,
                                 const BusFileWitness& witness, CDayRecordReader& reader);

} // namespace store
