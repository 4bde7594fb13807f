// Signals from outside at any moment of a run: each one that would end the desk ends it, and
// the terminal is given back first, exactly as it was before the desk took it.

#include "desk_test_fixture.h"

#include <csignal>
#include <ostream>
#include <string.h>
#include <string>
#include <tuple>

namespace {

// A drawn desk is signalled inside route 1, on the alternate screen. A plain one runs with TERM
// set to nullopt and is signalled at the main menu.
enum class Console { drawn, plain };

struct EndingSignal {
    int number;
    bool endsInput; // the three that end the desk through its normal shutdown, with status 0
};

// Gives "USR1" for SIGUSR1. Real-time signals have no abbreviation, so the number stands in:
// "RT34" where SIGRTMIN is 34.
std::string nameOf(int signalNumber) {
    const char* abbreviation = sigabbrev_np(signalNumber);
    return abbreviation != nullptr ? abbreviation : "RT" + std::to_string(signalNumber);
}

// GoogleTest finds this through the type's namespace and shows the signal's name in failures
// instead of the struct's raw bytes.
void PrintTo(const EndingSignal& row, std::ostream* out) {
    *out << nameOf(row.number);
}

class EndingSignalTest : public harness::DeskTest,
                         public ::testing::WithParamInterface<std::tuple<EndingSignal, Console>> {};

TEST_P(EndingSignalTest, EndsTheDeskWithTheTerminalGivenBackAsItWas) {
    const auto& [signal, console] = GetParam();
    writeEmptyBusFiles();
    if (console == Console::plain) {
        deskEnvironment = {{"TERM", std::nullopt}};
        ASSERT_NO_FATAL_FAILURE(passStartUp());
        ASSERT_TRUE(term.waitForText(texts::mainMenuPrompt));
    } else {
        ASSERT_NO_FATAL_FAILURE(openDesk());
        ASSERT_NO_FATAL_FAILURE(enterRoute(1));
        ASSERT_TRUE(term.onAlternateScreen());
    }
    // Without this check, a desk that never changed the modes would pass the comparison after its
    // end.
    ASSERT_NE(term.modes(), term.modesAtStart()) << "the desk did not set the terminal's modes";

    term.signal(signal.number);
    const auto end = term.waitForExit();
    ASSERT_TRUE(end.has_value()) << "the desk did not end";
    // For the other signals the desk must die of the very signal it was sent, not exit with a
    // status of its own, so whoever started it still sees the cause.
    if (signal.endsInput) {
        EXPECT_EQ(end->exitCode, 0) << "killed by " << nameOf(end->signal);
    } else {
        EXPECT_EQ(end->signal, signal.number) << "exit status " << end->exitCode;
    }
    EXPECT_EQ(term.modes(), term.modesAtStart());
    EXPECT_FALSE(term.onAlternateScreen());
    EXPECT_TRUE(term.cursorVisible());
}

// Thirteen signals crossed with two consoles give 26 runs.
INSTANTIATE_TEST_SUITE_P(
    FromOutside, EndingSignalTest,
    ::testing::Combine(::testing::Values(EndingSignal{SIGUSR1, false}, EndingSignal{SIGUSR2, false},
                                         EndingSignal{SIGALRM, false}, EndingSignal{SIGXCPU, false},
                                         EndingSignal{SIGXFSZ, false},
                                         EndingSignal{SIGVTALRM, false},
                                         EndingSignal{SIGPROF, false}, EndingSignal{SIGQUIT, false},
                                         EndingSignal{SIGPIPE, false},
                                         EndingSignal{SIGRTMIN, false}, EndingSignal{SIGTERM, true},
                                         EndingSignal{SIGHUP, true}, EndingSignal{SIGINT, true}),
                       ::testing::Values(Console::drawn, Console::plain)),
    [](const ::testing::TestParamInfo<std::tuple<EndingSignal, Console>>& param) {
        // Names must be unique and made of letters and digits, as in "USR1Drawn".
        return nameOf(std::get<0>(param.param).number) +
               (std::get<1>(param.param) == Console::drawn ? "Drawn" : "Plain");
    });

} // namespace
