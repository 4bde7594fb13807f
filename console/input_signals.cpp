#include "input_signals.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <initializer_list>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace console {

namespace {

volatile std::sig_atomic_t endRequested = 0;
volatile std::sig_atomic_t resizeRequested = 0;
volatile std::sig_atomic_t suspendRequested = 0;

// Whether a handler asked since the last time, asking again from then on.
bool takeRequest(volatile std::sig_atomic_t& request) {
    if (request == 0) {
        return false;
    }
    request = 0;
    return true;
}
bool suspendDeferred = false;
int wakeUpPipe[2] = {-1, -1};
// A descriptor the caller of a wait also wants to hear of; -1 for none.
int alsoWatched = -1;

void wakeUp() {
    if (wakeUpPipe[1] >= 0) {
        const char byte = 1;
        [[maybe_unused]] const auto written = write(wakeUpPipe[1], &byte, 1);
    }
}

void onEndSignal(int) {
    const int savedErrno = errno;
    endRequested = 1;
    wakeUp();
    errno = savedErrno;
}

void onResize(int) {
    const int savedErrno = errno;
    resizeRequested = 1;
    wakeUp();
    errno = savedErrno;
}

void onSuspend(int) {
    const int savedErrno = errno;
    suspendRequested = 1;
    wakeUp();
    errno = savedErrno;
}

// The flags carry what happened; the pipe only wakes the wait.
void drainWakeUps() {
    char bytes[64];
    while (read(wakeUpPipe[0], bytes, sizeof bytes) > 0) {
    }
}

void install(int signalNumber, void (*handler)(int), int flags = 0) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    // No SA_RESTART unless asked: a blocked read must come back and see the request.
    action.sa_flags = flags;
    sigaction(signalNumber, &action, nullptr);
}

} // namespace

void installInputSignals() {
    if (wakeUpPipe[0] < 0 && pipe2(wakeUpPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        wakeUpPipe[0] = wakeUpPipe[1] = -1;
    }
    for (const int signalNumber : {SIGINT, SIGTERM, SIGHUP}) {
        install(signalNumber, onEndSignal);
    }
    install(SIGWINCH, onResize);
}

bool endSignalled() {
    return endRequested != 0;
}

bool takeResize() {
    return takeRequest(resizeRequested);
}

void deferSuspend() {
    struct sigaction current {};
    if (sigaction(SIGTSTP, nullptr, &current) != 0 || current.sa_handler != SIG_DFL) {
        // Ignored by whoever started us, or already deferred: left as it is.
        return;
    }
    // Restarted: only the wait for input, which the pipe wakes, needs to hear of it.
    install(SIGTSTP, onSuspend, SA_RESTART);
    suspendDeferred = true;
}

void stopDeferringSuspend() {
    if (suspendDeferred) {
        install(SIGTSTP, SIG_DFL);
        suspendDeferred = false;
    }
    suspendRequested = 0;
}

bool takeSuspend() {
    return takeRequest(suspendRequested);
}

void suspendNow() {
    install(SIGTSTP, SIG_DFL);
    raise(SIGTSTP);
    install(SIGTSTP, onSuspend, SA_RESTART);
}

CAlsoWatched::CAlsoWatched(int descriptor) : previous(alsoWatched) {
    alsoWatched = descriptor;
}

CAlsoWatched::~CAlsoWatched() {
    alsoWatched = previous;
}

InputWait waitForInput(int fd) {
    if (endSignalled()) {
        return InputWait::ended;
    }
    // A resize that lands from here on leaves a byte in the pipe, so the poll returns for it.
    pollfd watched[3] = {{fd, POLLIN, 0}, {wakeUpPipe[0], POLLIN, 0}, {alsoWatched, POLLIN, 0}};
    if (poll(watched, 3, -1) < 0) {
        return errno == EINTR && !endSignalled() ? InputWait::interrupted : InputWait::ended;
    }
    if (endSignalled() || (watched[0].revents & POLLNVAL) != 0) {
        return InputWait::ended;
    }
    // Keys first: a key already typed answers before a change elsewhere.
    if (watched[0].revents == 0 && (watched[2].revents & POLLIN) != 0) {
        return InputWait::alsoReady;
    }
    if ((watched[1].revents & POLLIN) != 0) {
        drainWakeUps();
        if (watched[0].revents == 0) {
            return InputWait::interrupted;
        }
    }
    return InputWait::ready;
}

bool inputAtEnd(int fd) {
    pollfd watched{fd, POLLIN, 0};
    if (poll(&watched, 1, 0) < 0) {
        return false;
    }
    if ((watched.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
        int waiting = 0;
        return ioctl(fd, FIONREAD, &waiting) != 0 || waiting == 0;
    }
    // Readable with nothing to read is end of file too: a read would answer 0 at once.
    int waiting = 0;
    return (watched.revents & POLLIN) != 0 && ioctl(fd, FIONREAD, &waiting) == 0 && waiting == 0;
}

} // namespace console
