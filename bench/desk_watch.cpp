#include "desk_watch.h"

#include "bench_figures.h"

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

namespace bench {

namespace {

// Output that has left the program reaches our side of the terminal within this.
constexpr std::chrono::milliseconds drainQuiet{3};

} // namespace

std::string procField(pid_t pid, const std::string& file, const std::string& field) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/" + file);
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with(field)) {
            return line.substr(field.size());
        }
    }
    return {};
}

long long cpuNanoseconds(pid_t pid) {
    std::ifstream schedstat("/proc/" + std::to_string(pid) + "/schedstat");
    long long ran = -1;
    schedstat >> ran;
    return ran;
}

long long statCpuNanoseconds(pid_t pid) {
    std::ifstream statFile("/proc/" + std::to_string(pid) + "/stat");
    std::string stat;
    std::getline(statFile, stat);
    // The command's name may hold blanks; the fields after it do not. utime and stime are the
    // 12th and 13th after the state.
    std::istringstream fields(stat.substr(stat.rfind(')') + 1));
    std::string field;
    for (int skipped = 0; skipped < 12 && fields >> field; ++skipped) {
    }
    long long user = 0;
    long long system = 0;
    fields >> user >> system;
    return (user + system) * 1'000'000'000LL / sysconf(_SC_CLK_TCK);
}

long voluntarySleeps(pid_t pid) {
    const std::string value = procField(pid, "status", "voluntary_ctxt_switches:");
    return value.empty() ? -1 : std::stol(value);
}

bool waitingForKey(pid_t pid) {
    std::ifstream syscallFile("/proc/" + std::to_string(pid) + "/syscall");
    long number = -1;
    if (!(syscallFile >> number)) {
        return false;
    }
#ifdef SYS_poll
    if (number == SYS_poll) {
        return true;
    }
#endif
    return number == SYS_ppoll;
}

// The sleep count is read on both sides of the syscall, so the poll seen is the sleep counted.
// The watch yields the CPU between looks: the kernel hands a key typed into a pseudo-terminal to
// its reader through work queued on the typing CPU, and a watch that spins there holds it back.
steady_clock::time_point settle(const harness::CTerminal& terminal, long sleepsBefore,
                                std::chrono::milliseconds deadline) {
    const pid_t pid = terminal.pid();
    const auto until = steady_clock::now() + deadline;
    for (;;) {
        const auto now = steady_clock::now();
        const long sleeps = voluntarySleeps(pid);
        const bool polling = waitingForKey(pid);
        if (polling && sleeps > sleepsBefore && voluntarySleeps(pid) == sleeps) {
            return now;
        }
        if (now > until) {
            throw std::runtime_error("the program did not settle:\n" + terminal.screenDump());
        }
        std::this_thread::yield();
    }
}

double timedKeys(harness::CTerminal& terminal, const std::string& keys) {
    const long sleepsBefore = voluntarySleeps(terminal.pid());
    const auto sent = steady_clock::now();
    terminal.sendKeys(keys);
    const auto settled = settle(terminal, sleepsBefore);
    drain(terminal);
    return milliseconds(settled - sent);
}

void drain(harness::CTerminal& terminal) {
    terminal.waitForQuiet(drainQuiet, std::chrono::seconds(1));
}

} // namespace bench
