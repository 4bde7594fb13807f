#pragma once

#include "bus/bus.h"
#include "store/journal_record.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace store {

// A station as its folder holds it, carried between a folder and a base: the route table's buses
// and the journal's records in force, in the order they were made.
struct StationCopy {
    StationCopy();

    std::vector<std::unique_ptr<bus::CBus>> buses; // every seat free until one is read
    std::vector<JournalRecord> records;
    std::vector<std::string> files; // what was read or written, as the folder names them
};

// Reads the station in folder as a desk loads it, under the folder's lock: a missing bus file is
// a bus with every seat free, and a record a desk killed before its save left behind is taken as
// voided, as the next desk would void it. What a desk would have to repair (a damaged bus file, a
// journal line that is no record) or could not read is refused: the one line that names it.
std::optional<std::string> readStationFolder(const std::string& folder, StationCopy& copy);

// Writes the bus files and the journal, when there are records, into folder as the folder store
// writes them, each replaced whole under a temporary name, synced, renamed, never through a link.
// The folder is made when it is not there; one that holds anything is refused: the one line that
// says why.
std::optional<std::string> writeStationFolder(const std::string& folder, StationCopy& copy);

} // namespace store
