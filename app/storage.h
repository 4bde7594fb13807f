#pragma once

#include <set>
#include <string>

class CBus;

// Exclusive lock on "taquilla.lock" in the working directory, held for the run (flock,
// LOCK_EX|LOCK_NB); the kernel drops it however the process ends. The holder writes its pid into
// the file.
class CDeskLock {
public:
    CDeskLock();  // tries to take it
    ~CDeskLock(); // closes the descriptor
    CDeskLock(const CDeskLock&) = delete;
    CDeskLock& operator=(const CDeskLock&) = delete;

    bool isHeld() const { return held; }
    // Not held because another desk has it, rather than because the lock file cannot be opened.
    bool heldByAnotherDesk() const { return !held && descriptor >= 0; }
    // When held: our own pid. When not: the pid read from the lock file, 0 if unknown.
    long holderPid() const { return pid; }

private:
    int descriptor = -1;
    bool held = false;
    long pid = 0;
};

enum class LoadOutcome { loaded, missing, damaged };

struct LoadReport {
    LoadOutcome outcome;
    std::string copyName; // where a damaged file was copied; empty if the copy failed
};

// The bus files in the working directory. The buses only read and write streams; opening,
// replacing and keeping damaged files happens here.
class CBusStorage {
public:
    // Removes the leftovers "<fileName>.tmp-XXXXXX" of a run killed while saving.
    void sweepTemporaryFiles(const CBus& bus);
    // A regular file of that name is there.
    bool exists(const CBus& bus) const;
    // missing: no entry, the bus is untouched. damaged: the file is there but does not load
    // whole, or cannot be read as a regular file; it is first copied byte for byte to
    // "<fileName>.damaged", or ".damaged.1", ".damaged.2"…, never replacing an earlier copy. A
    // file that could not be copied is never saved over during this run, so it is not lost.
    LoadReport load(CBus& bus);
    // Replaces the file atomically: a temporary file written whole and synced, renamed over the
    // old one, then the directory synced. On any failure the old file stays as it was.
    bool save(const CBus& bus);

private:
    std::set<std::string> unpreserved; // damaged files we could not copy
};
