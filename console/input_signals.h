#pragma once

namespace console {

// The signals a wait for input must answer. SIGINT, SIGTERM and SIGHUP end the input instead of
// the process, so the desk leaves through its normal shutdown and saves; SIGWINCH asks for the
// screen to be drawn again at its new size. Both wake any wait for input.
void installInputSignals();
bool endSignalled();
// True once for each run of resizes since the last call.
bool takeResize();

// Ctrl-Z for a screen that must be given back before the process stops. Once deferred, SIGTSTP
// (where it had its default action) only asks, and wakes any wait for input; the waiting side
// gives the terminal back and calls suspendNow. Curses then leaves the signal to us, and no
// longer sets it aside around every update.
void deferSuspend();
// SIGTSTP stops the process at once again.
void stopDeferringSuspend();
// True once for each run of Ctrl-Z since the last call.
bool takeSuspend();
// Stops the process as SIGTSTP would have, until it is continued.
void suspendNow();

enum class InputWait {
    ready,       // the descriptor has something (perhaps its end) to read
    ended,       // an end signal arrived, or the descriptor is gone
    interrupted, // some other signal, a resize among them; look again
    alsoReady,   // the descriptor also watched has something to read
};

// Blocks until fd is readable, a signal arrives, or the descriptor also watched, if any, is
// readable.
InputWait waitForInput(int fd);

// For as long as it lives, waits for input also watch descriptor.
class CAlsoWatched {
public:
    explicit CAlsoWatched(int descriptor);
    ~CAlsoWatched();
    CAlsoWatched(const CAlsoWatched&) = delete;
    CAlsoWatched& operator=(const CAlsoWatched&) = delete;

private:
    int previous;
};

// True when fd has reached its real end: a hang-up or end of file with nothing left to read.
bool inputAtEnd(int fd);

} // namespace console
