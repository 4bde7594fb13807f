// A desk whose user has no inotify instance left cannot watch the folder; another window's sale
// must still reach its screen.

#include "desk_test_fixture.h"
#include "screen_reading.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <string>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using harness::CTerminal;

// Runs one desk as an unprivileged user whose inotify instances a helper process has already
// taken, and checks that a sale made at a second desk appears on it. The fixture skips the test
// unless it runs as root, then opens the bus files to that user. The helper must report success
// before the first desk starts, and it holds the instances until the test body ends.
constexpr uid_t clerkWithoutWatches = 50003;

// A process of the user that holds every inotify instance the user may have, until it ends.
class CInstancesUsedUp {
public:
    CInstancesUsedUp() {
        int ready[2];
        if (pipe(ready) != 0) {
            return;
        }
        holder = fork();
        if (holder == 0) {
            close(ready[0]);
            const rlimit many{1 << 16, 1 << 16};
            // inotify_init1 gives EMFILE for a full descriptor table too, so the limit is raised
            // for the user's instance limit to be met first. This comes before setuid because
            // raising the hard limit needs privilege.
            setrlimit(RLIMIT_NOFILE, &many);
            // The group changes first, since after setuid the process may no longer change it.
            if (setgid(clerkWithoutWatches) != 0 || setuid(clerkWithoutWatches) != 0) {
                _exit(1);
            }
            int error = 0;
            while (error == 0) {
                error = inotify_init1(IN_CLOEXEC) < 0 ? errno : 0;
            }
            const char said = error == EMFILE ? 'y' : 'n';
            [[maybe_unused]] const auto written = write(ready[1], &said, 1);
            pause();
            _exit(0);
        }
        // With the parent's write end closed, a child that exits early makes read return 0 instead
        // of blocking forever.
        close(ready[1]);
        char said = 'n';
        usedUp = holder > 0 && read(ready[0], &said, 1) == 1 && said == 'y';
        close(ready[0]);
    }
    ~CInstancesUsedUp() {
        // After a failed fork holder is -1, and kill(-1) would signal every process it may reach.
        if (holder > 0) {
            kill(holder, SIGKILL);
            waitpid(holder, nullptr, 0);
        }
    }
    CInstancesUsedUp(const CInstancesUsedUp&) = delete;
    CInstancesUsedUp& operator=(const CInstancesUsedUp&) = delete;

    bool isHeld() const { return usedUp; }

private:
    pid_t holder = -1;
    bool usedUp = false;
};

class UnwatchedFolderTest : public harness::DeskTest {
protected:
    void SetUp() override {
        DeskTest::SetUp();
        if (geteuid() != 0) {
            GTEST_SKIP() << "only root can use up another user's inotify instances";
        }
        writeEmptyBusFiles();
        for (const auto& entry : std::filesystem::directory_iterator(workDir())) {
            std::filesystem::permissions(entry.path(), std::filesystem::perms(0666));
        }
        // Write permission on the folder itself lets the clerk create and replace files there.
        std::filesystem::permissions(workDir(), std::filesystem::perms(0777));
    }

    CTerminal other;
};

TEST_F(UnwatchedFolderTest, AnotherWindowsSaleStillReachesTheScreen) {
    const CInstancesUsedUp usedUp;
    ASSERT_TRUE(usedUp.isHeld()) << "the clerk's inotify instances could not be used up";
    const std::string id = std::to_string(clerkWithoutWatches);
    term.start("setpriv",
               {"--reuid=" + id, "--regid=" + id, "--clear-groups", "--", TAQUILLA_BINARY},
               workDir(), deskEnvironment);
    ASSERT_TRUE(term.waitForText(texts::startUpPrompt));
    term.sendKeys("\r");
    ASSERT_NO_FATAL_FAILURE(waitForMainMenu(term));
    ASSERT_NO_FATAL_FAILURE(enterRoute(term, 1));

    ASSERT_NO_FATAL_FAILURE(openDesk(other));
    ASSERT_NO_FATAL_FAILURE(enterRoute(other, 1));
    ASSERT_NO_FATAL_FAILURE(sellSeat(other, 5, "Eva", '2'));
    const harness::CellPosition seat = harness::seatCell(5);
    // A free seat reads "5 x"; the E is the student type chosen with '2', not Eva's initial.
    EXPECT_TRUE(term.waitUntil([&] { return term.text(seat.column, seat.row, 3) == "5 E"; }))
        << "the sale did not reach the unwatched desk's screen";
}

} // namespace
