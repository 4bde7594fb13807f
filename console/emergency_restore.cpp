#include "emergency_restore.h"

#include <array>
#include <csignal>
#include <cstdlib>
#include <exception>

namespace console {

namespace {

void (*restoreTerminal)() = nullptr;
std::terminate_handler previousTerminate = nullptr;

constexpr std::array fatalSignals{SIGQUIT, SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL};
std::array<struct sigaction, fatalSignals.size()> previousActions{};

void restoreAtExit() {
    if (restoreTerminal != nullptr) {
        restoreTerminal();
    }
}

void onFatalSignal(int signalNumber) {
    restoreAtExit();
    // Hand the signal to whoever had it before (the default action, or a sanitizer's report):
    // it is blocked while we run, so it lands as soon as we return.
    for (unsigned index = 0; index < fatalSignals.size(); ++index) {
        if (fatalSignals[index] == signalNumber) {
            sigaction(signalNumber, &previousActions[index], nullptr);
        }
    }
    raise(signalNumber);
}

void onTerminate() {
    restoreAtExit();
    if (previousTerminate != nullptr) {
        previousTerminate();
    }
    std::abort();
}

} // namespace

void installEmergencyRestore(void (*restore)()) {
    const bool firstTime = restoreTerminal == nullptr;
    restoreTerminal = restore;
    if (!firstTime) {
        return;
    }
    std::atexit(restoreAtExit);
    previousTerminate = std::set_terminate(onTerminate);
    struct sigaction action {};
    action.sa_handler = onFatalSignal;
    sigemptyset(&action.sa_mask);
    for (unsigned index = 0; index < fatalSignals.size(); ++index) {
        sigaction(fatalSignals[index], &action, &previousActions[index]);
    }
}

} // namespace console
