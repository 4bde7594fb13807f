/*
 * Checks who may hold the desk's lock, taquilla.lock, and that taking it alters no file. Each test
 * prepares that name in the current folder and then constructs a CDeskLock, which is given no path
 * and has its answer ready in isHeld and state. Whether desks can share the lock is asked from a
 * forked process while the first lock is still alive. The refusals cover links, a folder, a fifo
 * and a second hard link, with the bytes of the outside file compared afterwards.
 */
#include "app/desk_lock.h"
#include "folder_fixture.h"

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace app;

namespace {

namespace fs = std::filesystem;

using DeskLockTest = FolderTest;

// Whether a desk in another process could take the folder's lock, as its exit status.
bool lockTakenInAnotherProcess() {
    // Some kinds of file lock never conflict within one process, so the second lock is taken in a
    // child.
    const pid_t child = fork();
    if (child == 0) {
        const CDeskLock second;
        // _exit skips the exit handlers and the stdio buffers copied from the parent, and keeps
        // the child from running on into the remaining tests.
        _exit(second.isHeld() ? 0 : 1);
    }
    int status = 0;
    EXPECT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status));
    // The exit status means something only after a normal exit, which the line before checks.
    return WEXITSTATUS(status) == 0;
}

TEST_F(DeskLockTest, EveryDeskInTheFolderHoldsItAtOnceAndWritesNothing) {
    const CDeskLock first;
    ASSERT_TRUE(first.isHeld());
    EXPECT_TRUE(lockTakenInAnotherProcess());
    EXPECT_EQ(contentOf("taquilla.lock"), "");
    EXPECT_EQ(entries(), Names{"taquilla.lock"});
}

struct LockShape {
    const char* what;
    void (*make)(const std::string& outsideFile);
};

const LockShape notRegularLocks[] = {
    {"a link to a file outside",
     [](const std::string& outsideFile) { symlink(outsideFile.c_str(), "taquilla.lock"); }},
    {"a dangling link",
     [](const std::string& outsideFile) {
         // Opening this link with permission to create would make its target, so the test looks
         // for that file afterwards.
         symlink((outsideFile + ".nothing").c_str(), "taquilla.lock");
     }},
    {"a folder", [](const std::string&) { mkdir("taquilla.lock", 0755); }},
    {"a fifo", [](const std::string&) { mkfifo("taquilla.lock", 0644); }},
};

TEST_F(DeskLockTest, LockThatIsNotARegularFileIsRefusedAndNothingIsTouched) {
    for (const LockShape& shape : notRegularLocks) {
        SCOPED_TRACE(shape.what);
        const std::string outsideFile = outside("somefile");
        writeFile(outsideFile, "the station's own notes\n");
        shape.make(outsideFile);
        {
            // The block ends the lock's life before its file is removed and the next shape takes
            // the name.
            const CDeskLock lock;
            EXPECT_EQ(lock.state(), CDeskLock::State::notRegularFile);
        }
        EXPECT_EQ(contentOf(outsideFile), "the station's own notes\n");
        EXPECT_FALSE(fs::exists(outsideFile + ".nothing")) << "a file was made outside";
        EXPECT_EQ(entries(), Names{"taquilla.lock"});
        // Removes the link itself and not its target, so the outside file is still there to be
        // removed next.
        fs::remove("taquilla.lock");
        fs::remove(outsideFile);
    }
}

// A second name may be another lock's (ln -f taquilla.lock bux1.txt.lock) or a file outside.
TEST_F(DeskLockTest, HardLinkedLockIsRefusedLikeALinkAndNotWrittenInto) {
    const std::string outsideFile = outside("somefile");
    writeFile(outsideFile, "the station's own notes\n");
    // A hard link is a regular file by type, so the type alone cannot give it away.
    ASSERT_EQ(link(outsideFile.c_str(), "taquilla.lock"), 0);
    const CDeskLock lock;
    EXPECT_FALSE(lock.isHeld());
    EXPECT_EQ(lock.state(), CDeskLock::State::notRegularFile);
    EXPECT_EQ(contentOf(outsideFile), "the station's own notes\n");
}

TEST_F(DeskLockTest, LockFileThatMayOnlyBeReadStillLocksAndKeepsItsBytes) {
    writeFile("taquilla.lock", "4242\n");
    chmod("taquilla.lock", 0444);
    if (geteuid() == 0) {
        // Root may write any file, but one another user made keeps its bytes all the same.
        ASSERT_EQ(chown("taquilla.lock", 65534, 65534), 0);
    }
    const CDeskLock lock;
    EXPECT_TRUE(lock.isHeld());
    EXPECT_EQ(contentOf("taquilla.lock"), "4242\n");
    EXPECT_TRUE(lockTakenInAnotherProcess());
}

} // namespace
