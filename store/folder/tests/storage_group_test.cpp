#include "bus/bus.h"
#include "bus_file_samples.h"
#include "folder_fixture.h"
#include "folder_lock.h"
#include "other_group.h"
#include "storage.h"
#include "stream_capture.h"

#include <gtest/gtest.h>
#include <optional>
#include <ostream>
#include <sys/stat.h>
#include <unistd.h>

using namespace bus;
using namespace store;

namespace {

struct GroupCase {
    const char* name;
    mode_t mode;
};

void PrintTo(const GroupCase& row, std::ostream* stream) {
    *stream << row.name;
}

// A bus file of a shared folder, made by another clerk: saved over by this one, it must stay the
// group's to read and save.
class StorageGroupTest : public FolderTest, public testing::WithParamInterface<GroupCase> {
protected:
    CCoutCapture capture;
    CFolderLock folder;
    CBusStorage storage{folder};
};

TEST_P(StorageGroupTest, SaveKeepsTheGroupAndTheModeOfTheFileItReplaces) {
    const std::optional<gid_t> group = anotherGroup();
    if (!group) {
        GTEST_SKIP() << "this user has no second group to give a file";
    }
    writeFile("bux5.txt", anaAsStudent);
    ASSERT_EQ(chown("bux5.txt", static_cast<uid_t>(-1), *group), 0);
    ASSERT_EQ(chmod("bux5.txt", GetParam().mode), 0);

    CBus bus("bux5", "campeche", 3);
    EXPECT_FALSE(storage.save(bus));

    struct stat saved {};
    ASSERT_EQ(lstat("bux5.txt", &saved), 0);
    EXPECT_EQ(contentOf("bux5.txt"), threeFreeSeats);
    EXPECT_EQ(saved.st_gid, *group);
    EXPECT_EQ(saved.st_mode & 07777, GetParam().mode);
    EXPECT_EQ(entries(), Names{"bux5.txt"});
}

INSTANTIATE_TEST_SUITE_P(
    Storage, StorageGroupTest,
    testing::Values(GroupCase{"sharedWithTheGroup", 0660},
                    // Group-executable, so a chown made after the chmod would drop set-group-ID.
                    GroupCase{"setGroupIdKept", 02770}),
    [](const testing::TestParamInfo<GroupCase>& testCase) { return testCase.param.name; });

} // namespace
