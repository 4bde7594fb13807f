#pragma once

#include "terminal.h"

#include <chrono>
#include <string>
#include <sys/types.h>

// What the benchmarks read of a running program from /proc: its CPU time, its sleeps, whether it
// waits for a key; and the moment it settled after a key.
namespace bench {

using std::chrono::steady_clock;

// The text after field on its line of /proc/<pid>/<file>; empty when there is none.
std::string procField(pid_t pid, const std::string& file, const std::string& field);

// Nanoseconds the process has run on a CPU, from its schedstat: exact, where the stat file's
// user and system times come in clock ticks.
long long cpuNanoseconds(pid_t pid);

// User and system time from /proc/<pid>/stat, in nanoseconds: charged a clock tick at a time to
// whoever runs when the tick comes, so a cost well below a tick may read as none.
long long statCpuNanoseconds(pid_t pid);

long voluntarySleeps(pid_t pid);

// Blocked in poll: the desk's wait for a key (curses itself never blocks, it runs nodelay).
bool waitingForKey(pid_t pid);

// The program on the terminal asleep in poll, in a sleep begun after sleepsBefore was counted
// (-1: any); the moment it was seen so. Throws when it does not come within the deadline.
steady_clock::time_point settle(const harness::CTerminal& terminal, long sleepsBefore,
                                std::chrono::milliseconds deadline = std::chrono::seconds(10));

// Sends keys and answers the milliseconds until the program settled; its output is read after.
double timedKeys(harness::CTerminal& terminal, const std::string& keys);

// Reads what the program sent until it has been quiet a moment.
void drain(harness::CTerminal& terminal);

} // namespace bench
