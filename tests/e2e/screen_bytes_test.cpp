// What the desk sends for each screen: never more than a clear and a whole paint of the new
// screen would cost, and, on a terminal whose description has Sync, each screen inside the
// synchronized-update brackets, so it shows at once. A typed character costs the desk one wait,
// one read and one write of its echo; a key that changes nothing writes nothing.

#include "desk_test_fixture.h"
#include "piped_run.h"
#include "process_watch.h"

#include <csignal>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using harness::CTerminal;

// A terminal like the harness's own whose description adds synchronized updates.
constexpr char syncTerminal[] = "taquilla-sync";
constexpr char syncSource[] = "taquilla-sync|xterm-256color with synchronized updates,\n"
                              "\tSync=\\E[?2026%?%p1%{1}%-%tl%eh%;,\n"
                              "\tuse=xterm-256color,\n";
constexpr char beginSync[] = "\x1b[?2026h";
constexpr char endSync[] = "\x1b[?2026l";
// What a change of screen may cost beyond a whole paint of the new screen.
constexpr double slack = 1.02;

std::size_t occurrences(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos;
         at = text.find(part, at + part.size())) {
        ++count;
    }
    return count;
}

// The system calls a desk under strace made, one a line, from the one that read the first of
// the bytes typed on; each typed byte's read opens its part.
std::vector<std::vector<std::string>> callsPerTypedByte(const std::string& log,
                                                        const std::string& firstRead) {
    std::ifstream in(log);
    std::vector<std::vector<std::string>> parts;
    for (std::string line; std::getline(in, line);) {
        if (line.starts_with(firstRead) || (!parts.empty() && line.starts_with("read(0, "))) {
            parts.emplace_back();
        }
        if (!parts.empty()) {
            parts.back().push_back(line);
        }
    }
    return parts;
}

std::size_t callsStartingWith(const std::vector<std::string>& calls, const std::string& start) {
    std::size_t count = 0;
    for (const std::string& call : calls) {
        count += call.starts_with(start) ? 1 : 0;
    }
    return count;
}

class ScreenBytesTest : public harness::DeskTest {
protected:
    // The desk on the terminal with Sync, compiled into a terminfo folder of the test's own.
    void useSyncTerminal() {
        const std::string folder = workDir() + "/terminfo";
        const std::string source = workDir() + "/taquilla-sync.src";
        std::ofstream(source) << syncSource;
        const harness::PipedRun tic = harness::runPiped("tic", {"-x", "-o", folder, source}, "");
        ASSERT_TRUE(tic.end.has_value() && tic.end->exitCode == 0) << "tic: " << tic.errors;
        deskEnvironment["TERM"] = syncTerminal;
        deskEnvironment["TERMINFO"] = folder;
    }

    // The bytes of the one update the desk sends from the mark on: it ends with the bracket.
    std::string updateSince(std::size_t from) {
        EXPECT_TRUE(term.waitUntil([&] { return term.bytesSince(from).ends_with(endSync); }))
            << "no whole update arrived";
        return term.bytesSince(from);
    }

    // Sends keys and checks what the change of screen cost against a whole paint of the screen
    // it leaves, had from the desk through a resize signal.
    void expectAtMostAWholePaint(const std::string& keys, const std::string& what) {
        std::size_t from = term.mark();
        term.sendKeys(keys);
        const std::string change = updateSince(from);
        const CTerminal::Snapshot shown = term.snapshot();

        from = term.mark();
        term.signal(SIGWINCH);
        const std::string whole = updateSince(from);
        EXPECT_EQ(term.snapshot(), shown) << what << ": the whole paint shows another screen";
        EXPECT_LE(static_cast<double>(change.size()), slack * static_cast<double>(whole.size()))
            << what << ": " << change.size() << " bytes against " << whole.size()
            << " for a whole paint";
    }
};

TEST_F(ScreenBytesTest, NoChangeOfScreenCostsMoreThanAWholePaintOfTheNewOne) {
    ASSERT_NO_FATAL_FAILURE(useSyncTerminal());
    writeEmptyBusFiles();
    ASSERT_NO_FATAL_FAILURE(openDesk());
    ASSERT_NO_FATAL_FAILURE(expectAtMostAWholePaint("1", "the bus information panel"));
    ASSERT_NO_FATAL_FAILURE(expectAtMostAWholePaint("s", "entering a route"));
    ASSERT_NO_FATAL_FAILURE(expectAtMostAWholePaint("4", "the sold-ticket list"));
    ASSERT_NO_FATAL_FAILURE(expectAtMostAWholePaint(" ", "the route screen after the list"));
    ASSERT_NO_FATAL_FAILURE(expectAtMostAWholePaint("6", "leaving a route"));
    ASSERT_NO_FATAL_FAILURE(waitForMainMenu());
    term.sendKeys("6");
    EXPECT_EQ(lastKeyAndExit(), 0);
}

TEST_F(ScreenBytesTest, WithSyncEveryScreenGoesOutInsideTheBrackets) {
    ASSERT_NO_FATAL_FAILURE(useSyncTerminal());
    writeEmptyBusFiles();
    ASSERT_NO_FATAL_FAILURE(openDesk());
    // A key no entry has ('7') paints the route screen anew, in brackets as any other screen.
    for (const std::string keys : {"2", "s", "3", " ", "7", "4"}) {
        const std::size_t from = term.mark();
        term.sendKeys(keys);
        const std::string update = updateSince(from);
        EXPECT_TRUE(update.starts_with(beginSync)) << "after " << harness::keyName(keys);
        EXPECT_EQ(occurrences(update, beginSync), 1U) << "after " << harness::keyName(keys);
        EXPECT_EQ(occurrences(update, endSync), 1U) << "after " << harness::keyName(keys);
    }
    term.sendKeys(" ");
    ASSERT_NO_FATAL_FAILURE(waitForRouteScreen());
    term.sendKeys("6");
    ASSERT_NO_FATAL_FAILURE(waitForMainMenu());
    term.sendKeys("6");
    EXPECT_EQ(lastKeyAndExit(), 0);
}

TEST_F(ScreenBytesTest, WithoutSyncNoBracketIsSent) {
    writeEmptyBusFiles();
    ASSERT_NO_FATAL_FAILURE(openDesk());
    ASSERT_NO_FATAL_FAILURE(enterRoute(1));
    term.sendKeys("6");
    ASSERT_NO_FATAL_FAILURE(waitForMainMenu());
    term.sendKeys("6");
    EXPECT_EQ(lastKeyAndExit(), 0);
    EXPECT_EQ(term.bytesSince(0).find("\x1b[?2026"), std::string::npos);
}

// Each byte typed into the name is read alone after one wait; its echo goes out as that byte in
// one write, and a byte the name field drops (a bell) writes nothing at all. No signal is set
// aside and back around the update.
TEST_F(ScreenBytesTest, ATypedCharacterIsOneWaitOneReadAndOneWriteOfItsEcho) {
    writeEmptyBusFiles();
    const std::string log = workDir() + "/calls.log";
    term.start(harness::stracePath,
               {"-o", log, "-e", "trace=read,write,poll,ppoll,pselect6,select,rt_sigaction", "-e",
                "signal=none", TAQUILLA_BINARY},
               workDir(), harness::tracedDeskEnvironment());
    const pid_t desk = harness::tracedChild(term, term.pid());
    ASSERT_GT(desk, 0);
    ASSERT_TRUE(term.waitForText(texts::startUpPrompt));
    term.sendKeys("\r");
    ASSERT_NO_FATAL_FAILURE(waitForMainMenu());
    ASSERT_NO_FATAL_FAILURE(enterRoute(1));
    term.sendKeys("1");
    ASSERT_TRUE(term.waitForText(texts::seatPrompt));
    term.sendLine("3");
    ASSERT_TRUE(term.waitForText(texts::namePrompt));
    ASSERT_TRUE(term.waitForQuiet(std::chrono::milliseconds(50)));
    const std::string typed = "Lu\ais";
    for (const char byte : typed) {
        const std::size_t from = term.mark();
        term.sendKeys(std::string(1, byte));
        const std::string echo = byte == '\a' ? "" : std::string(1, byte);
        if (!echo.empty()) {
            ASSERT_TRUE(term.waitUntil([&] { return term.bytesSince(from) == echo; }))
                << "after " << harness::keyName(std::string(1, byte)) << ": "
                << term.bytesSince(from);
        }
    }
    ASSERT_TRUE(term.waitForText("Luis"));
    ASSERT_EQ(kill(desk, SIGTERM), 0);
    ASSERT_TRUE(term.waitForExit().has_value());

    const auto parts = callsPerTypedByte(log, "read(0, \"L\", 1)");
    ASSERT_GE(parts.size(), typed.size()) << "the desk's calls: " << log;
    // The last byte's part runs on to the end of the run.
    for (std::size_t index = 0; index + 1 < typed.size(); ++index) {
        const std::vector<std::string>& calls = parts[index];
        std::ostringstream listed;
        for (const std::string& call : calls) {
            listed << "\n  " << call;
        }
        SCOPED_TRACE("after " + harness::keyName(typed.substr(index, 1)) + ":" + listed.str());
        const bool dropped = typed[index] == '\a';
        EXPECT_EQ(callsStartingWith(calls, "write(1, "), dropped ? 0U : 1U);
        if (!dropped) {
            EXPECT_EQ(callsStartingWith(calls, "write(1, \"" + typed.substr(index, 1) + "\", 1)"),
                      1U);
        }
        EXPECT_EQ(callsStartingWith(calls, "read("), 1U);
        EXPECT_EQ(callsStartingWith(calls, "rt_sigaction("), 0U);
        EXPECT_EQ(callsStartingWith(calls, "poll(") + callsStartingWith(calls, "ppoll(") +
                      callsStartingWith(calls, "pselect6(") + callsStartingWith(calls, "select("),
                  1U);
    }
}

} // namespace
