/*
 * Looks at other processes through the text files Linux keeps under /proc, and waits for what a
 * test expects of them. A file that cannot be read comes back as empty text, which each reader
 * turns into its own "gone" value. Waiting goes through eventually(), which keeps the terminal's
 * output flowing meanwhile.
 */
#include "process_watch.h"

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace harness {

namespace {

std::string procFile(pid_t pid, const std::string& name) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/" + name);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace

Environment tracedDeskEnvironment() {
    const char* options = std::getenv("ASAN_OPTIONS");
    return {{"ASAN_OPTIONS", std::string(options != nullptr ? options : "") + ":detect_leaks=0"}};
}

char stateOf(pid_t pid) {
    const std::string stat = procFile(pid, "stat");
    // The name in parentheses may hold anything; the state follows its last parenthesis.
    const std::size_t end = stat.rfind(") ");
    // "42 (a) b) S 1" gives 'S'.
    return end == std::string::npos || end + 2 >= stat.size() ? '?' : stat[end + 2];
}

bool isStopped(pid_t pid) {
    const char state = stateOf(pid);
    return state == 'T' || state == 't';
}

long systemCallOf(pid_t pid) {
    std::istringstream fields(procFile(pid, "syscall"));
    long number = -1;
    // The file may hold the word "running" instead of a number; a failed read would leave 0, a
    // valid call number, hence the explicit -1.
    return fields >> number ? number : -1;
}

pid_t tracedChild(CTerminal& terminal, pid_t tracer) {
    // strace forks short-lived children of its own first, to learn what ptrace offers.
    pid_t desk = 0;
    eventually(terminal, [&] {
        std::istringstream children(
            procFile(tracer, "task/" + std::to_string(tracer) + "/children"));
        for (pid_t child = 0; children >> child;) {
            // A forked child carries strace's name until it executes the desk, so the name tells
            // them apart.
            if (procFile(child, "comm") == "taquilla\n") {
                desk = child;
                return true;
            }
        }
        return false;
    });
    return desk;
}

bool eventually(CTerminal& terminal, const std::function<bool()>& condition) {
    using std::chrono::steady_clock;
    const auto until = steady_clock::now() + defaultDeadline;
    while (!condition()) {
        if (steady_clock::now() >= until) {
            return false;
        }
        // Short slices, because waitUntil looks again only when output arrives or its time is up.
        terminal.waitUntil(condition, milliseconds(2));
    }
    return true;
}

} // namespace harness
