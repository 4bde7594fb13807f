#pragma once

#include "file_descriptor.h"
#include "store/file_problem.h"

#include <chrono>

namespace store {

// The lock every write to the folder's files is made under: an exclusive flock on a descriptor
// of the folder itself, which no file deleted, replaced or linked can open. A desk opens it once
// and hands it to whoever writes: two descriptors of the folder in one process would lock each
// other out. Holds nest, and only the outermost takes and lets go of the flock.
class CFolderLock {
public:
    // A commit holds the lock a few milliseconds; a holder this long is stopped or stuck.
    static constexpr std::chrono::milliseconds patience{3000};

    // Opens the working directory.
    CFolderLock();
    CFolderLock(const CFolderLock&) = delete;
    CFolderLock& operator=(const CFolderLock&) = delete;

    // Why the folder could not be opened, so that no hold can be had; none when it was.
    const FileProblem& openProblem() const { return problem; }
    // Makes the folder's renames survive a crash through the descriptor already open, so a
    // commit opens nothing more for it.
    [[nodiscard]] FileProblem sync() const;
    // A descriptor of its own of the folder, for work that may outlive a hold; none when the
    // folder could not be opened.
    [[nodiscard]] CFileDescriptor duplicate() const;

private:
    friend class CFolderHold;

    CFileDescriptor folder;
    FileProblem problem;
    int holds = 0;
};

// A hold of the folder's lock for as long as it lives. Waiting for another holder takes the
// turn as soon as it comes, never waits longer than CFolderLock::patience, and stops at once when
// the desk is asked to end (Ctrl-C, SIGTERM, a hang-up) unless told to wait through that.
class CFolderHold {
public:
    enum class Outcome {
        held,
        busy,   // another holder kept it past the patience
        ended,  // the desk was asked to end meanwhile
        failed, // the folder could not be opened or locked: problem() says why
    };
    enum class OnEnd { stop, waitThrough };

    explicit CFolderHold(CFolderLock& lock, OnEnd onEnd = OnEnd::stop);
    ~CFolderHold();
    CFolderHold(const CFolderHold&) = delete;
    CFolderHold& operator=(const CFolderHold&) = delete;

    [[nodiscard]] bool isHeld() const { return result == Outcome::held; }
    [[nodiscard]] Outcome outcome() const { return result; }
    // Why it is not held: what the C library said, EWOULDBLOCK when another desk kept it.
    [[nodiscard]] const FileProblem& problem() const { return failure; }

private:
    CFolderLock& lock;
    Outcome result = Outcome::failed;
    FileProblem failure;
};

} // namespace store
