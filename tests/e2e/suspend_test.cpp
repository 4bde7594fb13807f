// Ctrl-Z at the desk: it gives the terminal back as it stops and, continued, shows its screen
// again whole, with what the clerk had typed kept. The desk here leads a session of its own,
// whose stop the kernel discards, so it comes back at once.

#include "desk_test_fixture.h"

#include <string>

namespace {

class SuspendTest : public harness::DeskTest {};

TEST_F(SuspendTest, CtrlZGivesTheTerminalBackAndTheScreenComesBackWithTheTypedNameKept) {
    writeEmptyBusFiles();
    ASSERT_NO_FATAL_FAILURE(openDesk());
    ASSERT_NO_FATAL_FAILURE(enterRoute(1));
    term.sendKeys("1");
    ASSERT_TRUE(term.waitForText(texts::seatPrompt));
    term.sendLine("2");
    ASSERT_TRUE(term.waitForText(texts::namePrompt));
    term.sendKeys("Pe");
    expectCursorAt(3, 4);
    const harness::CTerminal::Snapshot before = term.snapshot();

    const std::size_t from = term.mark();
    term.sendKeys("\x1a");
    const std::string leaving = "\x1b[?1049l";
    EXPECT_TRUE(term.waitUntil([&] {
        const std::string sent = term.bytesSince(from);
        const std::size_t left = sent.find(leaving);
        return left != std::string::npos && sent.find("\x1b[?1049h", left) != std::string::npos &&
               term.onAlternateScreen() && term.snapshot() == before;
    })) << "the terminal was not given back and the screen shown again";

    term.sendLine("dro");
    ASSERT_TRUE(term.waitForText(harness::lastTicketType));
    term.sendKeys("1");
    ASSERT_TRUE(term.waitForText(texts::answerHint));
    term.sendKeys("s");
    ASSERT_NO_FATAL_FAILURE(waitForRouteScreen());
    EXPECT_NE(busFile(1).find("\n2 A 150 1 Pedro\n"), std::string::npos) << busFile(1);
    ASSERT_NO_FATAL_FAILURE(leaveDesk());
}

} // namespace
