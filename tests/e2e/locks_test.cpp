// The lock desks commit under is the folder itself: a desk stopped while it holds it keeps the
// others waiting only a few seconds, a wait for it ends at Ctrl-C or SIGTERM, and a lock file
// linked to another hangs nothing. A desk is stopped in the middle of its commit by strace, which
// sends it SIGSTOP as its save puts the bus file in place, before it lets the lock go.

#include "desk_test_fixture.h"
#include "piped_run.h"
#include "process_watch.h"

#include <chrono>
#include <csignal>
#include <filesystem>
#include <string>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

using harness::busFileText;
using harness::CTerminal;
using harness::eventually;
using namespace std::chrono_literals;

constexpr char busyLine[] = "Otra taquilla ocupa el camion bux1; intente de nuevo";

class LocksTest : public harness::DeskTest {
protected:
    void SetUp() override {
        DeskTest::SetUp();
        writeEmptyBusFiles();
    }

    // A desk stopped by SIGSTOP right after its second rename, its first change put in place
    // (the first is its registration), before it lets the folder's lock go.
    void openDeskStoppedAtItsFirstSave(CTerminal& terminal) {
        terminal.start(
            TAQUILLA_BINARY, {}, workDir(),
            harness::preloading(TAQUILLA_STOP_AT_RENAME, {{"TAQUILLA_STOP_AT_RENAME", "2"}}));
        ASSERT_TRUE(terminal.waitForText(texts::startUpPrompt));
        terminal.sendKeys("\r");
        ASSERT_NO_FATAL_FAILURE(waitForMainMenu(terminal));
    }

    // Up to the sale's question.
    void askToSell(CTerminal& terminal, int seat, const std::string& name) {
        ASSERT_NO_FATAL_FAILURE(chooseTicket(terminal, seat, name, "1"));
        ASSERT_TRUE(terminal.waitForText(texts::answerHint));
    }

    static bool showsSeat(const CTerminal& terminal, int seat, const std::string& cell) {
        const harness::CellPosition at = harness::seatCell(seat);
        return terminal.text(at.column, at.row, static_cast<int>(cell.size())) == cell;
    }

    CTerminal other;
};

TEST_F(LocksTest, StoppedHolderDelaysAnotherDesksCommitOnlyBrieflyAndSigtermEndsTheWait) {
    ASSERT_NO_FATAL_FAILURE(openDeskStoppedAtItsFirstSave(term));
    ASSERT_NO_FATAL_FAILURE(enterRoute(term, 1));
    ASSERT_NO_FATAL_FAILURE(openDesk(other));
    ASSERT_NO_FATAL_FAILURE(enterRoute(other, 1));

    ASSERT_NO_FATAL_FAILURE(askToSell(term, 1, "Ana"));
    term.sendKeys("s");
    const pid_t holder = term.pid();
    // Its save in place, and the desk stopped before it lets the lock go.
    const std::string withAna = busFileText(20, {{1, 'A', "150", 1, "Ana"}});
    ASSERT_TRUE(eventually(term, [&] {
        return harness::isStopped(holder) && busFile(1) == withAna;
    })) << "the desk was not stopped in its commit";

    // The other desk gives up after a few seconds, in one line, and changes nothing.
    ASSERT_NO_FATAL_FAILURE(askToSell(other, 2, "Beto"));
    other.sendKeys("s");
    ASSERT_TRUE(other.waitForText(busyLine, 10s)) << other.screenDump();
    EXPECT_EQ(busFile(1), withAna);
    other.sendKeys(" ");
    ASSERT_NO_FATAL_FAILURE(waitForRouteScreen(other));
    EXPECT_TRUE(showsSeat(other, 2, "2 x"));

    // SIGTERM while it waits again ends the wait at once, long before the few seconds are up.
    ASSERT_NO_FATAL_FAILURE(askToSell(other, 3, "Caro"));
    other.sendKeys("s");
    ASSERT_TRUE(eventually(other, [&] {
        const long call = harness::systemCallOf(other.pid());
        return call == SYS_flock || call == SYS_clock_nanosleep || call == SYS_nanosleep;
    })) << "the desk is not waiting for the lock";
    const std::size_t beforeTheEnd = other.mark();
    other.signal(SIGTERM);
    // The line goes by at once, as the ended input takes the desk on to its shutdown.
    EXPECT_TRUE(other.waitUntil(
        [&] { return other.bytesSince(beforeTheEnd).find(busyLine) != std::string::npos; }, 1500ms))
        << other.screenDump();

    // Its shutdown waits for the lock through that end; once the holder goes on, both finish.
    kill(holder, SIGCONT);
    const auto end = other.waitForExit(10s);
    ASSERT_TRUE(end.has_value());
    EXPECT_EQ(end->exitCode, 0);
    ASSERT_NO_FATAL_FAILURE(waitForRouteScreen(term));
    EXPECT_TRUE(showsSeat(term, 1, "1 A"));
    ASSERT_NO_FATAL_FAILURE(leaveDesk(term));
    EXPECT_EQ(busFile(1), withAna);
}

// ln -f taquilla.lock bux1.txt.lock: the desk that holds the one must not wait for the other.
TEST_F(LocksTest, BusLockLinkedToTheDesksLockHangsNothing) {
    ASSERT_NO_FATAL_FAILURE(openDesk());
    ASSERT_NO_FATAL_FAILURE(enterRoute(1));
    std::filesystem::remove(pathOf("bux1.txt.lock"));
    ASSERT_EQ(link(pathOf("taquilla.lock").c_str(), pathOf("bux1.txt.lock").c_str()), 0);

    ASSERT_NO_FATAL_FAILURE(sellSeat(1, "Ana", '1'));
    // A desk starting now finds a lock with two names and says so at once.
    const harness::PipedRun started = harness::runPiped(TAQUILLA_BINARY, {}, " 6 ", workDir());
    ASSERT_TRUE(started.end.has_value()) << "the desk hung";
    EXPECT_EQ(started.end->exitCode, 1);
    EXPECT_EQ(started.errors,
              "taquilla.lock no es un archivo normal; la taquilla no se abre en esta carpeta\n");
    ASSERT_NO_FATAL_FAILURE(leaveDesk());
    EXPECT_EQ(busFile(1), busFileText(20, {{1, 'A', "150", 1, "Ana"}}));
}

} // namespace
