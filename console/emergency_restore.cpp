#include "emergency_restore.h"

#include "terminal_restore.h"

#include <array>
#include <csignal>
#include <cstdlib>
#include <exception>

namespace console {

namespace {

std::terminate_handler previousTerminate = nullptr;
bool installed = false;

// Every catchable signal whose default ends the process, but SIGINT, SIGTERM and SIGHUP, which
// end the input instead (input_signals.h); the real-time signals are added at run time.
constexpr std::array endingSignals{
    SIGQUIT, SIGILL,    SIGTRAP, SIGABRT, SIGBUS,    SIGFPE,  SIGUSR1, SIGSEGV, SIGUSR2, SIGPIPE,
    SIGALRM, SIGSTKFLT, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGIO,   SIGPWR,  SIGSYS,
};
std::array<struct sigaction, NSIG> previousActions{};

void onEndingSignal(int signalNumber) {
    restoreTerminal();
    // Hand the signal to whoever had it before (the default action, or a sanitizer's report):
    // it is blocked while we run, so it lands as soon as we return.
    sigaction(signalNumber, &previousActions[static_cast<std::size_t>(signalNumber)], nullptr);
    raise(signalNumber);
}

void onTerminate() {
    restoreTerminal();
    if (previousTerminate != nullptr) {
        previousTerminate();
    }
    std::abort();
}

void catchSignal(int signalNumber) {
    struct sigaction action {};
    action.sa_handler = onEndingSignal;
    sigemptyset(&action.sa_mask);
    struct sigaction& previous = previousActions[static_cast<std::size_t>(signalNumber)];
    sigaction(signalNumber, &action, &previous);
    // A signal the desk was started to ignore (nohup, a shell's trap) stays ignored.
    if ((previous.sa_flags & SA_SIGINFO) == 0 && previous.sa_handler == SIG_IGN) {
        sigaction(signalNumber, &previous, nullptr);
    }
}

} // namespace

void installEmergencyRestore() {
    if (installed) {
        return;
    }
    installed = true;
    std::atexit(restoreTerminal);
    previousTerminate = std::set_terminate(onTerminate);
    for (const int signalNumber : endingSignals) {
        catchSignal(signalNumber);
    }
    for (int signalNumber = SIGRTMIN; signalNumber <= SIGRTMAX; ++signalNumber) {
        catchSignal(signalNumber);
    }
}

} // namespace console
