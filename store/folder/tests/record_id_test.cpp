#include "record_id.h"

#include <gtest/gtest.h>
#include <regex>
#include <set>
#include <string>

namespace {

// Desks in separate PID namespaces, or on two machines, can start in the same second with the
// same pid: what they are given to name their records still differs.
TEST(RecordIdPrefixTest, DiffersForTheSameStartAndPid) {
    constexpr std::time_t start = 1766420000;
    std::set<std::string> prefixes;
    for (int desk = 0; desk < 100; ++desk) {
        const std::string prefix = store::recordIdPrefix(start, 1);
        EXPECT_TRUE(std::regex_match(prefix, std::regex("1766420000-1-[0-9a-f]{16}-"))) << prefix;
        prefixes.insert(prefix);
    }
    EXPECT_EQ(prefixes.size(), 100u);
}

} // namespace
