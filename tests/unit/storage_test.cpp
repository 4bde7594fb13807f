/*
 * Runs the bus storage and the desk lock against real files and compares contents, modes and
 * directory listings afterwards. The fixture makes a fresh folder the current directory, so the
 * relative names used by the storage and by the helpers meet there. Tests put a file in place,
 * call save, load or sweepTemporaryFiles, then check the returned result and what is left on disk.
 * The lock test also forks, because a second desk is a second process.
 */
#include "app/storage.h"
#include "bus/bus.h"
#include "cout_capture.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Five counters by ticket letter come first, then one row for each seat, with x as the letter and
// name of a free one.
constexpr char threeFreeSeats[] = "A= 0\nE= 0\nM= 0\nN= 0\nI= 0\n"
                                  "1 x 0 0 x\n2 x 0 0 x\n3 x 0 0 x\n";
// The counter and the row must agree: E= 1 matches the single E row. Ana has seat number 2, which
// is index 1 in getSeat.
constexpr char anaAsStudent[] = "A= 0\nE= 1\nM= 0\nN= 0\nI= 0\n"
                                "1 x 0 0 x\n2 E 8.5 1 Ana\n3 x 0 0 x\n";

std::string contentOf(const std::string& name) {
    // A file that cannot be opened gives an empty string, not an error.
    std::ifstream in(name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeFile(const std::string& name, const std::string& content) {
    // The temporary stream is closed at the end of this statement, so the content is in the file
    // before the function returns. An existing file is emptied first.
    std::ofstream(name, std::ios::binary) << content;
}

mode_t modeOf(const std::string& name) {
    struct stat status {};
    EXPECT_EQ(stat(name.c_str(), &status), 0) << name;
    // The mask keeps the permission and special bits and drops the file type, so the result
    // compares directly with values such as 0644.
    return status.st_mode & 07777;
}

// Every test runs in a folder of its own, made empty for it and removed after it.
class StorageTest : public testing::Test {
protected:
    void SetUp() override {
        std::string pattern = testing::TempDir() + "taquilla-storage-XXXXXX";
        // mkdtemp writes the unique name over the X's inside pattern itself, so pattern names the
        // folder only after this call.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder = pattern;
        previous = fs::current_path();
        fs::current_path(folder);
    }

    void TearDown() override {
        // The process leaves the folder before it is removed, so later tests do not start in a
        // directory that is gone.
        fs::current_path(previous);
        fs::remove_all(folder);
    }

    static std::vector<std::string> entries() {
        std::vector<std::string> names;
        for (const fs::directory_entry& entry : fs::directory_iterator(".")) {
            names.push_back(entry.path().filename().string());
        }
        // Directory order is unspecified; sorting lets the tests compare whole lists, and their
        // expected names must be sorted too.
        std::sort(names.begin(), names.end());
        return names;
    }

    CCoutCapture capture;
    CBusStorage storage;

private:
    fs::path folder;
    fs::path previous;
};

using Names = std::vector<std::string>;

TEST_F(StorageTest, SaveWritesTheWholeFileAndLeavesNoTemporaryBehind) {
    // The mask belongs to the whole process and is put back after the save. With 022, a mode of
    // 0666 becomes 0644, so the check does not depend on the user's own mask.
    const mode_t previousMask = umask(022);
    CBus bus("bux5", "campeche", 3);
    EXPECT_FALSE(storage.exists(bus));
    EXPECT_TRUE(storage.save(bus));
    umask(previousMask);
    EXPECT_EQ(contentOf("bux5.txt"), threeFreeSeats);
    EXPECT_EQ(modeOf("bux5.txt"), 0644u);
    EXPECT_EQ(entries(), Names{"bux5.txt"});
    EXPECT_TRUE(storage.exists(bus));
}

TEST_F(StorageTest, SaveKeepsTheModeOfTheFileItReplaces) {
    writeFile("bux5.txt", anaAsStudent);
    // 0600 differs from the 0644 a new file gets above, so the old mode must have been carried
    // over.
    chmod("bux5.txt", 0600);
    CBus bus("bux5", "campeche", 3);
    EXPECT_TRUE(storage.save(bus));
    EXPECT_EQ(contentOf("bux5.txt"), threeFreeSeats);
    EXPECT_EQ(modeOf("bux5.txt"), 0600u);
}

TEST_F(StorageTest, SaveOverAFolderFailsAndLeavesNoTemporaryBehind) {
    fs::create_directory("bux5.txt");
    CBus bus("bux5", "campeche", 3);
    EXPECT_FALSE(storage.exists(bus));
    EXPECT_FALSE(storage.save(bus));
    EXPECT_EQ(entries(), Names{"bux5.txt"});
    EXPECT_TRUE(fs::is_directory("bux5.txt"));
}

TEST_F(StorageTest, MissingFileLeavesTheBusAsItWas) {
    CBus bus("bux5", "campeche", 3);
    std::istringstream sold(anaAsStudent);
    // Ana is put in first, because an empty bus would look the same whether load had left it alone
    // or cleared it.
    ASSERT_TRUE(bus.load(sold));
    const LoadReport report = storage.load(bus);
    EXPECT_EQ(report.outcome, LoadOutcome::missing);
    EXPECT_EQ(report.copyName, "");
    EXPECT_STREQ(bus.getSeat(1).name, "Ana");
    EXPECT_EQ(bus.getSold('E'), 1);
    EXPECT_EQ(entries(), Names{});
}

TEST_F(StorageTest, WholeFileLoads) {
    writeFile("bux5.txt", anaAsStudent);
    CBus bus("bux5", "campeche", 3);
    const LoadReport report = storage.load(bus);
    EXPECT_EQ(report.outcome, LoadOutcome::loaded);
    EXPECT_STREQ(bus.getSeat(1).name, "Ana");
    EXPECT_EQ(entries(), Names{"bux5.txt"});
}

TEST_F(StorageTest, DamagedFileIsCopiedWithoutReplacingAnEarlierCopy) {
    // The first text breaks off inside the counters; the second has them all but lacks the name of
    // seat 2 and the row of seat 3.
    constexpr char firstDamage[] = "A= 0\nE= 1\nM=";
    constexpr char secondDamage[] = "A= 0\nE= 1\nM= 0\nN= 0\nI= 0\n1 x 0 0 x\n2 E 8.5 1 \n";
    CBus bus("bux5", "campeche", 3);

    writeFile("bux5.txt", firstDamage);
    const LoadReport first = storage.load(bus);
    EXPECT_EQ(first.outcome, LoadOutcome::damaged);
    EXPECT_EQ(first.copyName, "bux5.txt.damaged");

    writeFile("bux5.txt", secondDamage);
    const LoadReport second = storage.load(bus);
    EXPECT_EQ(second.outcome, LoadOutcome::damaged);
    EXPECT_EQ(second.copyName, "bux5.txt.damaged.1");

    EXPECT_EQ(contentOf("bux5.txt.damaged"), firstDamage);
    EXPECT_EQ(contentOf("bux5.txt.damaged.1"), secondDamage);
    // load copies the damaged file and leaves the original where it was.
    EXPECT_EQ(contentOf("bux5.txt"), secondDamage);
    // Once copied, the damaged file may be replaced.
    EXPECT_TRUE(storage.save(bus));
}

TEST_F(StorageTest, FileThatCannotBeCopiedIsNeverSavedOver) {
    // A FIFO stands for any entry that exists but cannot be read as a file.
    ASSERT_EQ(mkfifo("bux5.txt", 0644), 0);
    CBus bus("bux5", "campeche", 3);
    const LoadReport report = storage.load(bus);
    EXPECT_EQ(report.outcome, LoadOutcome::damaged);
    // An empty copy name says no copy exists, and the save that follows must be refused, or the
    // only original would be lost.
    EXPECT_EQ(report.copyName, "");
    EXPECT_FALSE(storage.save(bus));
    EXPECT_EQ(entries(), Names{"bux5.txt"});
    EXPECT_TRUE(fs::is_fifo("bux5.txt"));
}

TEST_F(StorageTest, SweepRemovesOnlyTheLeftoversOfAnInterruptedSave) {
    // These stay because one belongs to another bus and the others do not end in .tmp- plus
    // exactly six letters or digits: "notes" has five.
    const Names kept = {"bux4.txt.tmp-a1B2c3", "bux5.txt", "bux5.txt.damaged", "bux5.txt.tmp-notes",
                        "bux5.txt.tmp-notes.old"};
    for (const std::string& name : kept) {
        writeFile(name, "kept");
    }
    writeFile("bux5.txt.tmp-a1B2c3", "A= 0\n");
    writeFile("bux5.txt.tmp-zzzzzz", "");
    CBus bus("bux5", "campeche", 3);
    storage.sweepTemporaryFiles(bus);
    EXPECT_EQ(entries(), kept);
}

// What a second desk learned, as the exit status of the process that tried.
enum LockAttempt { refusedNamingHolder = 0, taken = 1, refusedNamingOther = 2 };

int tryLockInAnotherProcess(pid_t holder) {
    const pid_t child = fork();
    if (child == 0) {
        const CDeskLock second;
        const int attempt = second.isHeld()                ? taken
                            : second.holderPid() == holder ? refusedNamingHolder
                                                           : refusedNamingOther;
        // _exit ends the child without the exit handlers and buffered output inherited from the
        // test program. It also skips the destructor of second, so the lock is given up by the end
        // of the process.
        _exit(attempt);
    }
    int status = 0;
    EXPECT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status));
    return WEXITSTATUS(status);
}

TEST_F(StorageTest, SecondDeskIsRefusedUntilTheFirstOneEnds) {
    {
        // The inner block sets the life of the first lock: the second process is refused inside it
        // and succeeds after it.
        const CDeskLock first;
        ASSERT_TRUE(first.isHeld());
        EXPECT_EQ(first.holderPid(), getpid());
        EXPECT_EQ(contentOf("taquilla.lock"), std::to_string(getpid()) + "\n");
        EXPECT_EQ(tryLockInAnotherProcess(getpid()), refusedNamingHolder);
    }
    EXPECT_EQ(tryLockInAnotherProcess(getpid()), taken);
    // The child above took the lock and ended without a destructor, so this shows that a dead
    // process does not keep it.
    const CDeskLock again;
    EXPECT_TRUE(again.isHeld());
}

} // namespace
