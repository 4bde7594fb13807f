// What the watch of a desk showing bux1 hears: everything done to bux1.txt, whatever its inode is
// by then, and nothing at all of a commit on another bus. The kernel queues an event in the call
// that makes it, so a poll that does not wait tells whether the desk would have woken.

#include "bus/bus.h"
#include "bus/seat_change.h"
#include "bus_file_samples.h"
#include "folder_fixture.h"
#include "folder_lock.h"
#include "folder_watch.h"
#include "storage.h"
#include "stream_capture.h"

#include <atomic>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <poll.h>
#include <string>
#include <thread>
#include <unistd.h>

using namespace bus;
using namespace store;

namespace {

constexpr char shown[] = "bux1.txt";

bool readable(const CFolderWatch& watch) {
    pollfd waited{watch.descriptor(), POLLIN, 0};
    return poll(&waited, 1, 0) == 1 && (waited.revents & POLLIN) != 0;
}

void writeInPlace(const std::string& name, const std::string& text) {
    const int file = open(name.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    ASSERT_GE(file, 0) << name;
    ASSERT_EQ(write(file, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    ASSERT_EQ(close(file), 0);
}

class FolderWatchTest : public FolderTest {
protected:
    void SetUp() override {
        FolderTest::SetUp();
        writeFile(shown, threeFreeSeats);
        writeFile("bux2.txt", threeFreeSeats);
        ASSERT_GE(watch.descriptor(), 0);
        // A file not followed before may have changed.
        ASSERT_TRUE(watch.takeChanges(shown));
    }

    // Whether the desk wakes for what was done, and what takeChanges then answers.
    void expectHeard(bool heard) {
        EXPECT_EQ(readable(watch), heard);
        EXPECT_EQ(watch.takeChanges(shown), heard);
    }

    CFolderWatch watch;
};

TEST_F(FolderWatchTest, ACommitOnAnotherBusWakesNothing) {
    const CCoutCapture capture;
    CFolderLock folder;
    CBusStorage storage(folder);
    CBus other("bux2", "pomuch", 3);
    ASSERT_EQ(storage.loadLocked(other).outcome, LoadOutcome::loaded);
    Seat sold{2, 'E', CMoney::ofCents(850), soldSeatMark, {}};
    std::strncpy(sold.name, "Ana", sizeof sold.name - 1);
    const CommitResult made = storage.commit(other, {SeatChange::sale, 2, other.getSeat(1), sold});
    ASSERT_EQ(made.outcome, CommitResult::made);
    expectHeard(false);
}

TEST_F(FolderWatchTest, AWriteInPlaceAfterTheFileWasReplacedIsHeard) {
    writeFile("nuevo.txt", anaAsStudent);
    ASSERT_EQ(rename("nuevo.txt", shown), 0);
    expectHeard(true);
    // The file followed now is the new one.
    ASSERT_NO_FATAL_FAILURE(writeInPlace(shown, threeFreeSeats));
    expectHeard(true);
    ASSERT_NO_FATAL_FAILURE(writeInPlace("bux2.txt", anaAsStudent));
    expectHeard(false);
}

// Other desks commit on the shown bus in bursts while the desk takes what it heard: a file
// replaced again while the desk was following the one before must not leave its watch on an
// inode gone, heard of no more.
TEST_F(FolderWatchTest, AFileReplacedWhileTheDeskTakesItsChangesIsStillFollowed) {
    constexpr int bursts = 100;
    constexpr int burstLength = 50;
    std::atomic<int> replaced = 0;
    std::atomic<bool> stop = false;
    std::thread otherDesks([&replaced, &stop] {
        for (int burst = 0; burst < bursts && !stop; ++burst) {
            for (int made = 0; made < burstLength; ++made) {
                // Empty, so no rename waits on its blocks reaching the disk.
                writeFile("nuevo" + std::to_string(made), "");
            }
            for (int made = 0; made < burstLength; ++made) {
                EXPECT_EQ(rename(("nuevo" + std::to_string(made)).c_str(), shown), 0);
                ++replaced;
            }
        }
        stop = true;
    });
    int followedBefore = 0;
    bool stalled = false;
    while (!stop && !stalled) {
        pollfd waited{watch.descriptor(), POLLIN, 0};
        if (poll(&waited, 1, 10) == 1) {
            static_cast<void>(watch.takeChanges(shown));
            followedBefore = replaced;
        } else {
            // The second replace counted since began after the watch was in place, and the
            // kernel queued its event before the rename returned.
            stalled = replaced >= followedBefore + 2 && !readable(watch);
        }
    }
    stop = true;
    otherDesks.join();
    EXPECT_FALSE(stalled) << "heard nothing more after " << followedBefore << " replaces";
}

TEST_F(FolderWatchTest, AFileRemovedThenLinkedAgainIsHeardEachTime) {
    ASSERT_EQ(unlink(shown), 0);
    expectHeard(true);
    writeFile("nuevo.txt", anaAsStudent);
    ASSERT_EQ(link("nuevo.txt", shown), 0);
    expectHeard(true);
    ASSERT_EQ(unlink("nuevo.txt"), 0);
    ASSERT_NO_FATAL_FAILURE(writeInPlace(shown, threeFreeSeats));
    expectHeard(true);
}

TEST_F(FolderWatchTest, AQueueThatOverflowedMeansALook) {
    ASSERT_EQ(unlink(shown), 0);
    expectHeard(true);
    // While bux1.txt is missing the folder tells of every name; more of other names than the
    // queue holds lose whatever came after them.
    int queued = 0;
    std::ifstream("/proc/sys/fs/inotify/max_queued_events") >> queued;
    ASSERT_GT(queued, 0);
    for (int made = 0; made <= queued / 2; ++made) {
        const int file = open("otro.txt", O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        ASSERT_GE(file, 0);
        close(file);
        ASSERT_EQ(unlink("otro.txt"), 0);
    }
    expectHeard(true);
}

TEST_F(FolderWatchTest, AnotherBusFollowedInItsPlaceIsTheOneHeard) {
    EXPECT_TRUE(watch.takeChanges("bux2.txt"));
    ASSERT_NO_FATAL_FAILURE(writeInPlace(shown, anaAsStudent));
    EXPECT_FALSE(watch.takeChanges("bux2.txt"));
    ASSERT_NO_FATAL_FAILURE(writeInPlace("bux2.txt", anaAsStudent));
    EXPECT_TRUE(watch.takeChanges("bux2.txt"));
}

} // namespace
