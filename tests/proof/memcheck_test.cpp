// A whole day at the desk under valgrind's memcheck: a first run, then a normal run that sells,
// declines, cancels, refuses a bad seat, opens every view and leaves. Any memory error, and any
// block definitely lost, turns the exit status into memcheck's own.

#include "desk_test_fixture.h"
#include "terminal.h"
#include "terminal_test_fixture.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

using harness::CTerminal;
using namespace std::chrono_literals;

// Memcheck runs the desk some fifty times slower, and the first screen waits for it to start.
constexpr std::chrono::milliseconds slow = 60s;
// Must differ from zero, which would make memcheck pass on the desk's own exit status, and from
// any status the desk itself uses, or the two could not be told apart.
constexpr int memcheckFound = 99;

std::optional<std::string> valgrindPath() {
    // getenv returns null when PATH is unset, and a string must not be built from null.
    const char* path = std::getenv("PATH");
    std::istringstream folders(path != nullptr ? path : "");
    // Folders are tried in PATH order and the first match wins: /usr/bin:/bin tries
    // /usr/bin/valgrind, then /bin/valgrind.
    for (std::string folder; std::getline(folders, folder, ':');) {
        const std::string candidate = folder + "/valgrind";
        // An empty entry is skipped because its candidate would be /valgrind, at the root.
        if (!folder.empty() && access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
    }
    return std::nullopt;
}

// Drives the desk through a terminal while memcheck watches it. The helpers assert inside their
// own functions, and a failed ASSERT returns only from the function it stands in, so each call is
// wrapped in ASSERT_NO_FATAL_FAILURE to stop the caller as well.
class MemcheckTest : public harness::TerminalTest {
protected:
    void SetUp() override {
        harness::TerminalTest::SetUp();
        valgrind = valgrindPath();
    }

    // The desk as memcheck's guest; memcheck writes its report into the folder, not the screen.
    void startUnderMemcheck(CTerminal& terminal) {
        // The path is dereferenced unchecked, so a test must skip before this when valgrind is
        // empty. Only definitely lost blocks count as errors among the leaks, and %p becomes the
        // process id, which keeps the second run from overwriting the first run's report.
        terminal.start(*valgrind,
                       {"--tool=memcheck", "--error-exitcode=" + std::to_string(memcheckFound),
                        "--leak-check=full", "--errors-for-leak-kinds=definite",
                        "--log-file=" + workDir() + "/memcheck-%p.log", TAQUILLA_BINARY},
                       workDir());
    }

    void waitFor(CTerminal& terminal, const std::string& text) {
        ASSERT_TRUE(terminal.waitForText(text, slow)) << "waiting for \"" << text << "\"\n"
                                                      << terminal.screenDump();
    }

    // Works on term only. Waiting for the next text before returning keeps later keys from being
    // typed ahead of the screen they are meant for.
    void answer(const std::string& keys, const std::string& next) {
        term.sendKeys(keys);
        ASSERT_NO_FATAL_FAILURE(waitFor(term, next));
    }

    void expectCleanEnd(CTerminal& terminal) {
        const auto end = terminal.waitForExit(slow);
        // Fatal because end is dereferenced below. The two checks after it are not, so a memcheck
        // error in the first run is reported and the day still goes on.
        ASSERT_TRUE(end.has_value()) << "the desk under memcheck did not end";
        // Checked apart from the zero below so that memcheck's findings get their own message; a
        // status of 99 fails both.
        EXPECT_NE(end->exitCode, memcheckFound) << "memcheck found errors:\n" << reports();
        EXPECT_EQ(end->exitCode, 0) << "signal " << end->signal << "\n" << reports();
    }

    // Seat and name end with a return, while the type and the answer are single keys. Both 's' and
    // 'n' lead back to the route menu, so this does not show whether the ticket was sold.
    void sell(const std::string& seat, const std::string& name, char typeKey, char answerKey) {
        ASSERT_NO_FATAL_FAILURE(answer("1", texts::seatPrompt));
        ASSERT_NO_FATAL_FAILURE(answer(seat + "\r", texts::namePrompt));
        ASSERT_NO_FATAL_FAILURE(answer(name + "\r", harness::lastTicketType));
        ASSERT_NO_FATAL_FAILURE(answer(std::string(1, typeKey), texts::answerHint));
        ASSERT_NO_FATAL_FAILURE(answer(std::string(1, answerKey), texts::routeMenuPrompt));
    }

    // Every report memcheck wrote, one per process.
    std::string reports() const {
        std::string all;
        for (const auto& entry : std::filesystem::directory_iterator(workDir())) {
            // The folder also holds the desk's own files, such as bux1.txt.
            if (entry.path().filename().string().starts_with("memcheck-")) {
                std::ifstream report(entry.path());
                std::ostringstream bytes;
                // Inserting an empty report sets the stream's fail bit, which does no harm because
                // each file gets a fresh stream.
                bytes << report.rdbuf();
                all += bytes.str();
            }
        }
        return all;
    }

    // The summary lines, for the test's own output.
    std::string summaries() const {
        std::istringstream lines(reports());
        std::string kept;
        for (std::string line; std::getline(lines, line);) {
            // When nothing is left allocated, memcheck prints the "All heap blocks" line in place
            // of the lost counts.
            for (const char* wanted : {"ERROR SUMMARY", "definitely lost", "indirectly lost",
                                       "possibly lost", "still reachable", "All heap blocks"}) {
                if (line.find(wanted) != std::string::npos) {
                    kept += line + "\n";
                }
            }
        }
        return kept;
    }

    // Filled by SetUp and left empty when no folder in PATH has valgrind.
    std::optional<std::string> valgrind;
};

TEST_F(MemcheckTest, AWholeDayHasNoMemoryErrorAndLosesNoBlock) {
    if (!valgrind) {
        GTEST_SKIP() << "valgrind is not installed";
    }

    {
        // The block ends this terminal before the next start. Both runs share workDir, and the
        // second relies on what the first left there to reach the main menu.
        CTerminal firstRun;
        startUnderMemcheck(firstRun);
        ASSERT_NO_FATAL_FAILURE(waitFor(firstRun, texts::startUpPrompt));
        firstRun.sendKeys("\r");
        ASSERT_NO_FATAL_FAILURE(waitFor(firstRun, texts::firstRunEnd));
        firstRun.sendKeys("\r");
        ASSERT_NO_FATAL_FAILURE(expectCleanEnd(firstRun));
    }

    startUnderMemcheck(term);
    ASSERT_NO_FATAL_FAILURE(waitFor(term, texts::startUpPrompt));
    ASSERT_NO_FATAL_FAILURE(answer("\r", texts::mainMenuPrompt));
    // The panel declined, then the route taken.
    ASSERT_NO_FATAL_FAILURE(answer("2", texts::continuePrompt));
    ASSERT_NO_FATAL_FAILURE(answer("n", texts::mainMenuPrompt));
    ASSERT_NO_FATAL_FAILURE(answer("1", texts::continuePrompt));
    ASSERT_NO_FATAL_FAILURE(answer("s", texts::routeMenuPrompt));

    ASSERT_NO_FATAL_FAILURE(sell("1", "Ana", '1', 's'));
    ASSERT_NO_FATAL_FAILURE(sell("2", "Luis", '2', 's'));
    // The name has 28 letters, more than the file keeps; the check at the end expects the first
    // 19.
    ASSERT_NO_FATAL_FAILURE(sell("5", "Bartolomeodelascasasdelcampo", '4', 's'));
    // Goes through the whole dialogue and declines at the last question.
    ASSERT_NO_FATAL_FAILURE(sell("6", "Eva", '5', 'n'));
    // A seat that is not a number, and one already sold.
    ASSERT_NO_FATAL_FAILURE(answer("1", texts::seatPrompt));
    ASSERT_NO_FATAL_FAILURE(answer("abc\r", texts::noSuchSeat));
    ASSERT_NO_FATAL_FAILURE(answer(" ", texts::routeMenuPrompt));
    ASSERT_NO_FATAL_FAILURE(answer("1", texts::seatPrompt));
    // Seat 1 went to Ana above, so the refusal comes right after the seat number, before any name
    // is asked for.
    ASSERT_NO_FATAL_FAILURE(answer("1\r", texts::seatTaken));
    ASSERT_NO_FATAL_FAILURE(answer(" ", texts::routeMenuPrompt));

    ASSERT_NO_FATAL_FAILURE(answer("2", texts::seatPrompt));
    // Seat 2 is the one sold to Luis; this time the number leads straight to the question, and 's'
    // confirms the cancellation.
    ASSERT_NO_FATAL_FAILURE(answer("2\r", texts::answerHint));
    ASSERT_NO_FATAL_FAILURE(answer("s", texts::routeMenuPrompt));

    ASSERT_NO_FATAL_FAILURE(answer("3", texts::seatMapViewPrompt));
    ASSERT_NO_FATAL_FAILURE(answer(" ", texts::routeMenuPrompt));
    ASSERT_NO_FATAL_FAILURE(answer("4", "| ASIENTO - NOMBRE -  BOLETO - PRECIO"));
    ASSERT_NO_FATAL_FAILURE(answer(" ", texts::routeMenuPrompt));
    ASSERT_NO_FATAL_FAILURE(answer("5", "|DINERO TOTAL"));
    ASSERT_NO_FATAL_FAILURE(answer(" ", texts::routeMenuPrompt));
    // No text is awaited after the 7, so what is tested is that the 6 behind it still leads to the
    // main menu.
    term.sendKeys("7");
    ASSERT_NO_FATAL_FAILURE(answer("6", texts::mainMenuPrompt));

    ASSERT_NO_FATAL_FAILURE(answer("3", texts::continuePrompt));
    ASSERT_NO_FATAL_FAILURE(answer("s", texts::routeMenuPrompt));
    ASSERT_NO_FATAL_FAILURE(sell("3", "Rosa", '3', 's'));
    ASSERT_NO_FATAL_FAILURE(answer("6", texts::mainMenuPrompt));
    // The farewell waits for one more return before the process ends.
    ASSERT_NO_FATAL_FAILURE(answer("6", texts::farewell));
    term.sendKeys("\r");
    ASSERT_NO_FATAL_FAILURE(expectCleanEnd(term));

    // Read only after the desk has ended. The newline in the expected text pins where the long
    // name is cut, since one more letter would not match.
    EXPECT_NE(readFile("bux1.txt").find("5 N 75 1 Bartolomeodelascasa\n"), std::string::npos);
    EXPECT_NE(readFile("bux3.txt").find("3 M 1125 1 Rosa\n"), std::string::npos);
    // Printed on a passing run too, so leaks that are not counted as errors can still be seen.
    std::cout << "[ memcheck ] the two runs' summaries:\n" << summaries() << std::flush;
}

} // namespace
