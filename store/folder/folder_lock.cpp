#include "folder_lock.h"

#include "console/console.h"
#include "folder_io.h"

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <sys/file.h>

namespace store {

namespace {

using std::chrono::steady_clock;

// A commit holds the lock a millisecond or two, so a waiting desk looks often at first, to take
// its turn as soon as it comes; a longer hold is looked at less and less often, never so seldom
// that the desk is slow to see its turn or an end asked for.
constexpr std::chrono::microseconds quickPause{20};
constexpr std::chrono::milliseconds quickWhile{10};
constexpr std::chrono::microseconds longestPause{1000};

// A signal cuts the pause short, so an end asked for is seen at once.
void pause(std::chrono::microseconds length) {
    const timespec asked{0, std::chrono::nanoseconds(length).count()};
    nanosleep(&asked, nullptr);
}

} // namespace

CFolderLock::CFolderLock() : folder(open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    if (!folder.isOpen()) {
        problem = FileProblem::fromErrno(errno);
    }
}

FileProblem CFolderLock::sync() const {
    return syncDescriptor(folder.get());
}

CFileDescriptor CFolderLock::duplicate() const {
    return CFileDescriptor(folder.isOpen() ? fcntl(folder.get(), F_DUPFD_CLOEXEC, 0) : -1);
}

CFolderHold::CFolderHold(CFolderLock& folderLock, OnEnd onEnd) : lock(folderLock) {
    if (lock.holds > 0) {
        ++lock.holds;
        result = Outcome::held;
        return;
    }
    if (!lock.folder.isOpen()) {
        failure = lock.problem;
        return;
    }
    const auto started = steady_clock::now();
    const auto deadline = started + CFolderLock::patience;
    std::chrono::microseconds nextPause = quickPause;
    for (;;) {
        if (flock(lock.folder.get(), LOCK_EX | LOCK_NB) == 0) {
            ++lock.holds;
            result = Outcome::held;
            return;
        }
        if (errno != EWOULDBLOCK && errno != EINTR) {
            failure = FileProblem::fromErrno(errno);
            return;
        }
        failure = FileProblem::fromErrno(EWOULDBLOCK);
        if (onEnd == OnEnd::stop && console::endAsked()) {
            result = Outcome::ended;
            return;
        }
        const auto now = steady_clock::now();
        if (now >= deadline) {
            result = Outcome::busy;
            return;
        }
        pause(nextPause);
        if (now - started >= quickWhile) {
            nextPause = std::min(nextPause * 2, longestPause);
        }
    }
}

CFolderHold::~CFolderHold() {
    if (isHeld() && --lock.holds == 0) {
        flock(lock.folder.get(), LOCK_UN);
    }
}

} // namespace store
