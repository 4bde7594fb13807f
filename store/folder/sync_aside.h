#pragma once

#include "file_descriptor.h"
#include "store/file_problem.h"

#include <cstdint>
#include <functional>

namespace store {

// The threads a sync can be made on: a commit's bus file is the first's, its record the second's.
enum class SyncThread { first, second };

// A file's sync made on one of those threads while the caller goes on with what does not need it
// done. Where no thread can be had it is made at once. The descriptor stays the caller's, open
// until the sync is waited for.
class CSyncUnderWay {
public:
    CSyncUnderWay(int descriptor, SyncThread which);
    ~CSyncUnderWay();
    CSyncUnderWay(const CSyncUnderWay&) = delete;
    CSyncUnderWay& operator=(const CSyncUnderWay&) = delete;

    // Once the sync is done: how it went, with the errno of a failed one. Another of the desk's
    // threads may wait too, while the owner keeps the sync until it has waited.
    [[nodiscard]] FileProblem wait() const;

private:
    SyncThread thread;
    std::uint64_t job = 0; // 0 once made here
    FileProblem outcome;
};

// A commit's bus file put in place on the first sync thread, its steps one after another with no
// thread woken between them: place, which syncs the new file and renames it over the old, and
// whose outcome the caller waits for; once it went well, the folder's sync, which the next screen
// shown waits for; then the last close of the file the rename put aside, where the file system
// frees it, and afterwards, which nothing waits for. Where no thread can be had, they are all made
// at once.
class CPlacingUnderWay {
public:
    CPlacingUnderWay(std::function<FileProblem()> place, CFileDescriptor folder,
                     CFileDescriptor replaced, std::function<void()> afterwards);
    ~CPlacingUnderWay();
    CPlacingUnderWay(const CPlacingUnderWay&) = delete;
    CPlacingUnderWay& operator=(const CPlacingUnderWay&) = delete;

    // Once placed: how it went.
    [[nodiscard]] FileProblem wait() const;
    // The next screen shown waits for the folder's sync: once renamed, the new file is what every
    // read finds, so a folder that cannot be synced is no reason to show the clerk the old one.
    void holdScreenForFolderSync() const;

private:
    std::uint64_t job = 0; // 0 once made here
    FileProblem outcome;
};

} // namespace store
