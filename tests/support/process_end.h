#pragma once

#include <sys/wait.h>

namespace harness {

// How a program under test ended.
struct ProcessEnd {
    int exitCode = -1; // -1 when a signal ended it
    int signal = 0;    // 0 when it exited
};

inline ProcessEnd processEndFrom(int waitStatus) {
    ProcessEnd ending;
    if (WIFEXITED(waitStatus)) {
        ending.exitCode = WEXITSTATUS(waitStatus);
    } else if (WIFSIGNALED(waitStatus)) {
        ending.signal = WTERMSIG(waitStatus);
    }
    return ending;
}

} // namespace harness
