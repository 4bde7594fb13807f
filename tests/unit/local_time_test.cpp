#include "app/local_time.h"

#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace {

struct DateCase {
    const char* timestamp;
    std::optional<std::string> stationDate; // at UTC-6
};

// One moment is one date at the station, whatever offset each window wrote it with.
TEST(LocalDateOfTest, IsTheStationsDateOfTheMoment) {
    const std::vector<DateCase> cases{
        {"2026-12-22T23:59:30-06:00", "2026-12-22"},
        {"2026-12-23T00:59:30-05:00", "2026-12-22"},
        {"2026-12-23T05:59:30+00:00", "2026-12-22"},
        {"2026-12-23T11:29:30+05:30", "2026-12-22"},
        {"2026-12-23T00:00:00-06:00", "2026-12-23"},
        {"2026-12-22T00:00:00+01:00", "2026-12-21"},
        {"2028-02-29T12:00:00-06:00", "2028-02-29"},
        {"2026-12-31T23:00:00-06:00", "2026-12-31"},
        {"2027-01-01T05:00:00+00:00", "2026-12-31"},
        // Not a moment as the desk writes one.
        {"2026-12-22", std::nullopt},
        {"2026-12-22T10:00:00", std::nullopt},
        {"2026-12-22T10:00:00Z", std::nullopt},
        {"2026-12-22 10:00:00-06:00", std::nullopt},
        {"2026-12-22T10:00:00*06:00", std::nullopt},
        {"2026-13-22T10:00:00-06:00", std::nullopt},
        {"2026-02-30T10:00:00-06:00", std::nullopt},
        {"2026-12-22T24:00:00-06:00", std::nullopt},
        {"2026-12-22T10:60:00-06:00", std::nullopt},
        {"2026-12-22T10:00:00-06:60", std::nullopt},
        {"2026-12-2xT10:00:00-06:00", std::nullopt},
        {"", std::nullopt},
    };
    for (const DateCase& row : cases) {
        SCOPED_TRACE(row.timestamp);
        EXPECT_EQ(app::localDateOf(row.timestamp), row.stationDate);
    }
}

TEST(LocalDateOfTest, ReadsWhatTheDeskWrites) {
    const std::string now = app::localTimestampNow();
    const std::optional<std::string> date = app::localDateOf(now);
    ASSERT_TRUE(date.has_value()) << now;
    EXPECT_EQ(*date, now.substr(0, 10));
}

} // namespace
