#pragma once

#include "file_descriptor.h"
#include "store/file_problem.h"

#include <string>

namespace store {

// An flock on a lock file of the folder, created if missing and opened without following links;
// the kernel drops it however the process ends. It never waits: another holder answers at once.
// A lock file the desk may only read (another user made it) still locks; one with a second name
// (a hard link) is refused like a link, as it may be the same file as another lock. After taking
// the lock it checks that the path still names the file it locked, and takes it again if not, a
// bounded number of times: then it keeps what it holds.
class CFileLock {
public:
    enum class Mode { shared, exclusive };

    CFileLock(const std::string& path, Mode mode);

    bool isHeld() const { return descriptor.isOpen() && !failure; }
    // Why it is not held: notRegularFile for a link, a hard link, a folder or a fifo, or what the
    // C library said (EWOULDBLOCK when another holds it).
    const FileProblem& problem() const { return failure; }
    // Whether it failed at opening the lock file rather than at locking it.
    bool failedToOpen() const { return notOpened; }

private:
    CFileDescriptor descriptor;
    FileProblem failure;
    bool notOpened = false;
};

} // namespace store
