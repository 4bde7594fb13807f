#pragma once

#include "app/file_problem.h"

#include <map>
#include <string>

namespace bus {
class CBus;
} // namespace bus

namespace app {

enum class LoadOutcome {
    loaded,
    missing,  // no entry: the bus is untouched
    damaged,  // read, but not whole: copied aside, the bus repaired from what could be read
    unusable, // not a regular file, or it could not be read: every seat held, never saved over
};

struct LoadReport {
    LoadOutcome outcome;
    std::string copyName; // where a damaged file was copied; empty if the copy failed
    FileProblem problem;  // why an unusable file could not be read, or a damaged one copied
};

// The bus files in the working directory. The buses only read and write streams; opening,
// replacing and keeping damaged files happens here. No file is opened through a link, and only
// regular files are read, copied or replaced.
class CBusStorage {
public:
    // Removes the leftovers "<fileName>.tmp-XXXXXX" of a run killed while saving or copying.
    void sweepTemporaryFiles(const bus::CBus& bus);
    // A regular file of that name is there.
    bool exists(const bus::CBus& bus) const;
    // A damaged file is first copied byte for byte to "<fileName>.damaged", or ".damaged.1",
    // ".damaged.2"…, never replacing an earlier copy. A file that could not be read or copied is
    // never saved over during this run, so it is not lost.
    LoadReport load(bus::CBus& bus);
    // Whether save may replace the bus's file at all; a bus that may not takes no change.
    bool canSave(const bus::CBus& bus) const;
    // Replaces the file atomically: a temporary file written whole and synced, renamed over the
    // old one, then the directory synced. On any failure the old file stays as it was, and the
    // answer says why.
    FileProblem save(const bus::CBus& bus);

private:
    LoadReport refuse(bus::CBus& bus, const FileProblem& problem);

    std::map<std::string, FileProblem> unsaveable; // by file name
};

} // namespace app
