#pragma once

namespace console {

// SIGINT, SIGTERM and SIGHUP end the input instead of the process, so the desk leaves through
// its normal shutdown and saves. The handlers also wake any wait for input.
void installEndSignals();
bool endSignalled();

enum class InputWait {
    ready,       // the descriptor has something (perhaps its end) to read
    ended,       // an end signal arrived, or the descriptor is gone
    interrupted, // some other signal; look again
};

// Blocks until fd is readable or an end signal arrives.
InputWait waitForInput(int fd);

} // namespace console
