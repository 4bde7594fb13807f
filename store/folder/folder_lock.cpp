#include "folder_lock.h"

#include "console/console.h"
#include "folder_io.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <optional>
#include <pthread.h>
#include <sys/file.h>
#include <sys/time.h>

namespace store {

namespace {

using std::chrono::steady_clock;

// Where no timer can be had, a waiting desk looks often at first, to take its turn as soon as
// it comes; a longer hold is looked at less and less often, never so seldom that the desk is
// slow to see its turn or an end asked for.
constexpr std::chrono::microseconds quickPause{20};
constexpr std::chrono::milliseconds quickWhile{10};
constexpr std::chrono::microseconds longestPause{1000};
// How often a blocked wait is cut short, to see the patience run out or an end asked for.
constexpr suseconds_t tickMicroseconds = 10'000;

// A signal cuts the pause short, so an end asked for is seen at once.
void pause(std::chrono::microseconds length) {
    const timespec asked{0, std::chrono::nanoseconds(length).count()};
    nanosleep(&asked, nullptr);
}

void onTick(int) {}

// A blocking flock is woken the moment the holder lets go, where looks now and then are not: a
// timer's SIGALRM, without SA_RESTART, cuts it short every tick while this lives. What was there
// before comes back after, a tick still on its way taken first so it never meets the default
// action, which ends the process.
class CWaitTicks {
public:
    CWaitTicks() {
        struct sigaction action {};
        action.sa_handler = onTick;
        sigemptyset(&action.sa_mask);
        if (sigaction(SIGALRM, &action, &previous) != 0) {
            return;
        }
        const itimerval every{{0, tickMicroseconds}, {0, tickMicroseconds}};
        armed = setitimer(ITIMER_REAL, &every, nullptr) == 0;
        if (!armed) {
            sigaction(SIGALRM, &previous, nullptr);
        }
    }
    ~CWaitTicks() {
        if (!armed) {
            return;
        }
        sigset_t alarm;
        sigemptyset(&alarm);
        sigaddset(&alarm, SIGALRM);
        sigset_t before;
        pthread_sigmask(SIG_BLOCK, &alarm, &before);
        const itimerval stopped{};
        setitimer(ITIMER_REAL, &stopped, nullptr);
        const timespec now{};
        while (sigtimedwait(&alarm, nullptr, &now) == SIGALRM) {
        }
        sigaction(SIGALRM, &previous, nullptr);
        pthread_sigmask(SIG_SETMASK, &before, nullptr);
    }
    CWaitTicks(const CWaitTicks&) = delete;
    CWaitTicks& operator=(const CWaitTicks&) = delete;

    [[nodiscard]] bool isArmed() const { return armed; }

private:
    struct sigaction previous {};
    bool armed = false;
};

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
    // Armed only once the first look finds another holder: most holds wait for nobody.
    std::optional<CWaitTicks> ticks;
    std::chrono::microseconds nextPause = quickPause;
    for (;;) {
        const bool blocking = ticks && ticks->isArmed();
        if (flock(lock.folder.get(), blocking ? LOCK_EX : LOCK_EX | LOCK_NB) == 0) {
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
        if (!ticks) {
            ticks.emplace();
        }
        if (!ticks->isArmed()) {
            pause(nextPause);
            if (now - started >= quickWhile) {
                nextPause = std::min(nextPause * 2, longestPause);
            }
        }
    }
}

CFolderHold::~CFolderHold() {
    if (isHeld() && --lock.holds == 0) {
        flock(lock.folder.get(), LOCK_UN);
    }
}

} // namespace store
