#include "desk_lock.h"
#include "desk_registry.h"
#include "folder_fixture.h"
#include "folder_lock.h"

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace store;

namespace {

namespace fs = std::filesystem;

using DeskLockTest = FolderTest;

// Whether a desk in another process could take the folder's lock, as its exit status.
bool lockTakenInAnotherProcess() {
    const pid_t child = fork();
    if (child == 0) {
        const CDeskLock second;
        _exit(second.isHeld() ? 0 : 1);
    }
    int status = 0;
    EXPECT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status));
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
     [](const std::string& outsideFile) { fs::create_symlink(outsideFile, "taquilla.lock"); }},
    {"a dangling link",
     [](const std::string& outsideFile) {
         fs::create_symlink(outsideFile + ".nothing", "taquilla.lock");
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
            const CDeskLock lock;
            EXPECT_EQ(lock.state(), CDeskLock::State::notRegularFile);
        }
        EXPECT_EQ(contentOf(outsideFile), "the station's own notes\n");
        EXPECT_FALSE(fs::exists(outsideFile + ".nothing")) << "a file was made outside";
        EXPECT_EQ(entries(), Names{"taquilla.lock"});
        fs::remove("taquilla.lock");
        fs::remove(outsideFile);
    }
}

// A second name may be another lock's (ln -f taquilla.lock bux1.txt.lock) or a file outside.
TEST_F(DeskLockTest, HardLinkedLockIsRefusedLikeALinkAndNotWrittenInto) {
    const std::string outsideFile = outside("somefile");
    writeFile(outsideFile, "the station's own notes\n");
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

// A desk killed while it registered leaves "taquilla.<pid>.open.tmp-XXXXXX": the next desk to
// register removes it with the stale registrations, and keeps what a live desk holds.
TEST_F(DeskLockTest, RegistrationRemovesWhatKilledDesksLeftAndKeepsWhatIsHeld) {
    writeFile("taquilla.4242.open", "4242 /dev/pts/3 1766420000\n");
    writeFile("taquilla.4242.open.tmp-Ab12Cd", "4242 /dev/pts/3 17664");
    writeFile("taquilla.4243.open.tmp-Zz99Yy", "4243 /dev/pts/4 1766420000\n");
    writeFile("taquilla.4243.open.tmp-notes", "the station's own notes\n");
    const int held = open("taquilla.4243.open.tmp-Zz99Yy", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(flock(held, LOCK_EX), 0);
    {
        const CDeskRegistration registration;
        const std::string own = "taquilla." + std::to_string(getpid()) + ".open";
        Names expected{"taquilla.4243.open.tmp-Zz99Yy", "taquilla.4243.open.tmp-notes", own};
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(entries(), expected);
    }
    close(held);
}

// Whether another process could lock the folder at this moment, as its exit status.
bool folderFreeForAnotherProcess() {
    const pid_t child = fork();
    if (child == 0) {
        const int folder = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        _exit(folder >= 0 && flock(folder, LOCK_EX | LOCK_NB) == 0 ? 0 : 1);
    }
    int status = 0;
    EXPECT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status));
    return WEXITSTATUS(status) == 0;
}

// The commit inside the start-up's hold must not let go of the start-up's lock.
TEST_F(DeskLockTest, FolderHoldsNestAndTheLockGoesWithTheOutermost) {
    CFolderLock folder;
    ASSERT_FALSE(folder.openProblem());
    {
        const CFolderHold outer(folder);
        ASSERT_TRUE(outer.isHeld());
        {
            const CFolderHold inner(folder);
            EXPECT_TRUE(inner.isHeld());
        }
        EXPECT_FALSE(folderFreeForAnotherProcess());
    }
    EXPECT_TRUE(folderFreeForAnotherProcess());
    EXPECT_EQ(entries(), Names{}) << "the folder's lock made a file";
}

} // namespace
