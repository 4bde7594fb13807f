#include "bus/bus.h"
#include "bus_file_samples.h"
#include "folder_fixture.h"
#include "folder_lock.h"
#include "storage.h"
#include "stream_capture.h"

#include <gtest/gtest.h>
#include <optional>
#include <ostream>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace bus;
using namespace store;

namespace {

// The group a new file in the working directory gets: the folder's own in a set-group-ID folder.
gid_t groupOfNewFiles() {
    struct stat folder {};
    EXPECT_EQ(stat(".", &folder), 0);
    return (folder.st_mode & S_ISGID) != 0 ? folder.st_gid : getegid();
}

// A group this process may give a file, other than the one a new file gets: any at all for root,
// otherwise one of its supplementary groups.
std::optional<gid_t> anotherGroup() {
    const gid_t usual = groupOfNewFiles();
    if (geteuid() == 0) {
        return usual + 1;
    }
    std::vector<gid_t> groups(static_cast<std::size_t>(getgroups(0, nullptr)));
    const int count = getgroups(static_cast<int>(groups.size()), groups.data());
    for (int index = 0; index < count; ++index) {
        if (groups[static_cast<std::size_t>(index)] != usual) {
            return groups[static_cast<std::size_t>(index)];
        }
    }
    return std::nullopt;
}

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
