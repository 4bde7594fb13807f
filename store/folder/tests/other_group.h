#pragma once

#include <gtest/gtest.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

// The group a new file in the working directory gets: the folder's own in a set-group-ID folder.
inline gid_t groupOfNewFiles() {
    struct stat folder {};
    EXPECT_EQ(stat(".", &folder), 0);
    return (folder.st_mode & S_ISGID) != 0 ? folder.st_gid : getegid();
}

// A group this process may give a file, other than the one a new file gets: any at all for root,
// otherwise one of its supplementary groups.
inline std::optional<gid_t> anotherGroup() {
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
