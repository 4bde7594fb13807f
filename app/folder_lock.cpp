#include "app/folder_lock.h"

#include "console/console.h"

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <sys/file.h>

namespace app {

namespace {

using std::chrono::steady_clock;

// Short first, as most holds end within a millisecond; never so long that a waiting desk is
// slow to see its turn or an end asked for.
constexpr std::chrono::microseconds firstPause{50};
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
    const auto deadline = steady_clock::now() + CFolderLock::patience;
    std::chrono::microseconds nextPause = firstPause;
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
        if (steady_clock::now() >= deadline) {
            result = Outcome::busy;
            return;
        }
        pause(nextPause);
        nextPause = std::min(nextPause * 2, longestPause);
    }
}

CFolderHold::~CFolderHold() {
    if (isHeld() && --lock.holds == 0) {
        flock(lock.folder.get(), LOCK_UN);
    }
}

} // namespace app
