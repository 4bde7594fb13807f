#pragma once

#include "app/file_descriptor.h"
#include "app/file_problem.h"

#include <string>

namespace app {

// An flock on a lock file of the folder, created if missing and opened without following links;
// the kernel drops it however the process ends. A lock file the desk may only read (another
// user made it) still locks. After taking the lock it checks that the path still names the file
// it locked, and takes it again if not: a lock file deleted or replaced meanwhile must not let
// two desks think they hold it.
class CFileLock {
public:
    enum class Mode { shared, exclusive };

    // Waits for the lock when wait is true; otherwise answers at once.
    CFileLock(const std::string& path, Mode mode, bool wait);

    bool isHeld() const { return descriptor.isOpen() && !failure; }
    // Why it is not held: notRegularFile for a link, a folder or a fifo, or what the C library
    // said (EWOULDBLOCK when another holds it and waiting was not asked for).
    const FileProblem& problem() const { return failure; }
    // Whether it failed at opening the lock file rather than at locking it.
    bool failedToOpen() const { return notOpened; }

private:
    CFileDescriptor descriptor;
    FileProblem failure;
    bool notOpened = false;
};

} // namespace app
