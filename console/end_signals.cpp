/*
 * Turns the three end signals into a flag that stays set, plus a byte in a pipe. waitForInput
 * polls that pipe beside the input, so a signal landing between its first check of the flag and
 * the poll still wakes it. The byte is left unread, as the flag already ends every later wait.
 */
#include "end_signals.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <initializer_list>
#include <poll.h>
#include <unistd.h>

namespace console {

namespace {

volatile std::sig_atomic_t endRequested = 0;
int wakeUpPipe[2] = {-1, -1};

void onEndSignal(int) {
    // write may change errno, which the interrupted code may be about to read.
    const int savedErrno = errno;
    endRequested = 1;
    if (wakeUpPipe[1] >= 0) {
        const char byte = 1;
        [[maybe_unused]] const auto written = write(wakeUpPipe[1], &byte, 1);
    }
    errno = savedErrno;
}

} // namespace

void installEndSignals() {
    if (wakeUpPipe[0] < 0 && pipe2(wakeUpPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        wakeUpPipe[0] = wakeUpPipe[1] = -1;
    }
    struct sigaction action {};
    action.sa_handler = onEndSignal;
    sigemptyset(&action.sa_mask);
    // No SA_RESTART: a blocked read must come back and see the request.
    action.sa_flags = 0;
    for (const int signalNumber : {SIGINT, SIGTERM, SIGHUP}) {
        sigaction(signalNumber, &action, nullptr);
    }
}

bool endSignalled() {
    return endRequested != 0;
}

InputWait waitForInput(int fd) {
    if (endSignalled()) {
        return InputWait::ended;
    }
    pollfd watched[2] = {{fd, POLLIN, 0}, {wakeUpPipe[0], POLLIN, 0}};
    // With no pipe, fd is polled alone and a signal breaks the poll with EINTR.
    const nfds_t count = wakeUpPipe[0] >= 0 ? 2 : 1;
    if (poll(watched, count, -1) < 0) {
        return errno == EINTR && !endSignalled() ? InputWait::interrupted : InputWait::ended;
    }
    if (endSignalled() || (watched[0].revents & POLLNVAL) != 0) {
        return InputWait::ended;
    }
    return InputWait::ready;
}

} // namespace console
