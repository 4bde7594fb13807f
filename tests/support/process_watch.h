#pragma once

#include "terminal.h"

#include <functional>
#include <sys/types.h>

// What a test reads of a running process that its output does not tell: whether it is stopped,
// which system call it waits in, the process strace started for it.
namespace harness {

// The path of the strace that stops or delays a desk at a chosen system call.
inline constexpr char stracePath[] = "/usr/bin/strace";

// What a desk under strace adds to its environment: LeakSanitizer cannot work under ptrace, so
// the sanitizer build looks for leaks only in the desks that run without it.
Environment tracedDeskEnvironment();

// The state letter of /proc/<pid>/stat: 'T' or 't' for a stopped process; '?' when it is gone.
char stateOf(pid_t pid);
bool isStopped(pid_t pid);

// The system call the process is blocked in, or -1 while it runs or once it is gone.
long systemCallOf(pid_t pid);

// The desk strace started, waiting for it to exist; 0 if none came.
pid_t tracedChild(CTerminal& terminal, pid_t tracer);

// Waits until condition holds, looking again every few milliseconds while the terminal's output
// is read, for at most the usual deadline.
bool eventually(CTerminal& terminal, const std::function<bool()>& condition);

} // namespace harness
