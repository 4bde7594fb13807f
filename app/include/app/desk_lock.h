#pragma once

#include "app/file_descriptor.h"
#include "app/file_problem.h"

namespace app {

// Exclusive lock on "taquilla.lock" in the working directory, held for the run (flock,
// LOCK_EX|LOCK_NB); the kernel drops it however the process ends. The holder writes its pid into
// the file when the file is its own to write.
class CDeskLock {
public:
    enum class State {
        held,
        heldByAnotherDesk,
        notRegularFile, // a link, a folder, a fifo: nothing is opened through it
        cannotOpen,
        cannotLock,
    };

    CDeskLock(); // tries to take it

    State state() const { return current; }
    bool isHeld() const { return current == State::held; }
    // When held: our own pid. When another desk holds it: the pid read from the file, 0 if
    // unknown.
    long holderPid() const { return pid; }
    // Why it could not be opened or locked.
    const FileProblem& problem() const { return failure; }

private:
    void writeOwnPid();

    CFileDescriptor descriptor;
    State current = State::cannotOpen;
    long pid = 0;
    FileProblem failure;
};

} // namespace app
