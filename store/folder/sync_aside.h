#pragma once

#include "file_descriptor.h"
#include "store/file_problem.h"

#include <cstdint>
#include <functional>

namespace store {

// The end of a commit once its rename is made: the folder's sync, then the last close of the file
// the rename put aside, where the file system frees it, then afterwards. A thread of their own
// makes them while the desk draws the change; the screen showing it waits for the sync alone, as
// the rest changes nothing a crash could take back. Where no thread can be had they are made here
// and now.
void syncAside(CFileDescriptor folder, CFileDescriptor replaced, std::function<void()> afterwards);

// The threads a sync can be made on: the end of a commit is the first's.
enum class SyncThread { first, second };

// A file's sync made on one of those threads while the caller goes on with what does not need it
// done, then what must follow it at once, when it went well. Where no thread can be had they are
// made at once. The descriptor stays the caller's, open until the sync is waited for.
class CSyncUnderWay {
public:
    CSyncUnderWay(int descriptor, SyncThread which,
                  std::function<FileProblem()> onceSynced = nullptr);
    ~CSyncUnderWay();
    CSyncUnderWay(const CSyncUnderWay&) = delete;
    CSyncUnderWay& operator=(const CSyncUnderWay&) = delete;

    // Once the sync and what follows are done: how they went, with the errno of a failed one.
    [[nodiscard]] FileProblem wait();

private:
    SyncThread thread;
    std::uint64_t job = 0;
    bool waited = false;
    FileProblem outcome;
};

} // namespace store
