/*
 * Takes the desks' shared lock once, when constructed, and turns its outcome into a single state
 * for the caller.
 */
#include "desk_lock.h"

#include "folder_names.h"

namespace store {

CDeskLock::CDeskLock() : lock(deskLockFile, CFileLock::Mode::shared) {}

CDeskLock::State CDeskLock::state() const {
    if (lock.isHeld()) {
        return State::held;
    }
    // Tested before failedToOpen(), as a link sets both and would otherwise be told as cannotOpen.
    if (lock.problem().kind == FileProblem::notRegularFile) {
        return State::notRegularFile;
    }
    return lock.failedToOpen() ? State::cannotOpen : State::cannotLock;
}

} // namespace store
