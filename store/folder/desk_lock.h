#pragma once

#include "file_lock.h"

namespace store {

// A shared lock on "taquilla.lock", held by every desk open in the folder for its whole run:
// any number of desks share it, and it says a desk is open here.
class CDeskLock {
public:
    enum class State {
        held,
        notRegularFile, // a link, a hard link, a folder, a fifo: nothing is written through it
        cannotOpen,
        cannotLock,
    };

    CDeskLock(); // tries to take it

    State state() const;
    bool isHeld() const { return lock.isHeld(); }
    // Why it could not be opened or locked.
    const FileProblem& problem() const { return lock.problem(); }

private:
    CFileLock lock;
};

} // namespace store
