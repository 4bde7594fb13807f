/*
 * Checks how timestamps, moments and the station's days fit together, with the station at UTC-6.
 * Each table row goes through momentOf; an accepted moment is then held against the day expected
 * and its two neighbours, built by daysAround and read by localDayOf. The other tests read back a
 * timestamp the desk has just written and compare a day's two ends with its midnights.
 */
#include "store/local_time.h"

#include <ctime>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace {

// An empty stationDate means momentOf must refuse the timestamp.
struct DateCase {
    const char* timestamp;
    std::optional<std::string> stationDate; // at UTC-6
};

// The station's day before, of and after a date.
std::vector<std::string> daysAround(const std::string& date) {
    std::tm noon{};
    strptime((date + " 12:00:00").c_str(), "%Y-%m-%d %H:%M:%S", &noon);
    std::vector<std::string> days;
    for (const int shift : {-1, 0, 1}) {
        std::tm day = noon;
        day.tm_mday += shift;
        // Called for what it does to day, not for its result: it brings the fields back into
        // range. For 2027-01-01 and a shift of -1, day 0 of January becomes 2026-12-31. It counts
        // in UTC, so the machine's time zone has no part in it.
        timegm(&day);
        char text[16] = {};
        std::strftime(text, sizeof text, "%Y-%m-%d", &day);
        days.emplace_back(text);
    }
    return days;
}

// One moment is on one day at the station, whatever offset each window wrote it with.
TEST(LocalTimeTest, AMomentFallsOnTheStationsDayWhateverItsOffset) {
    // For 11:29:30+05:30 on the 23rd, taking off 5:30 gives 05:59:30 UTC, and six hours less is
    // 23:59:30 on the 22nd.
    const std::vector<DateCase> cases{
        {"2026-12-22T23:59:30-06:00", "2026-12-22"},
        {"2026-12-23T00:59:30-05:00", "2026-12-22"},
        {"2026-12-23T05:59:30+00:00", "2026-12-22"},
        {"2026-12-23T11:29:30+05:30", "2026-12-22"},
        {"2026-12-23T00:00:00-06:00", "2026-12-23"},
        {"2026-12-22T00:00:00+01:00", "2026-12-21"},
        {"2026-12-21T18:00:00-12:00", "2026-12-22"},
        {"2028-02-29T12:00:00-06:00", "2028-02-29"},
        {"2027-01-01T05:00:00+00:00", "2026-12-31"},
        {"2027-01-01T06:00:00+00:00", "2027-01-01"},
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
        const std::optional<std::time_t> moment = store::momentOf(row.timestamp);
        // Fatal, because the expected date is dereferenced below whenever there is a moment.
        ASSERT_EQ(moment.has_value(), row.stationDate.has_value());
        if (!moment) {
            continue;
        }
        const std::vector<std::string> days = daysAround(*row.stationDate);
        for (const std::string& day : days) {
            const std::optional<store::LocalDay> local = store::localDayOf(day);
            ASSERT_TRUE(local.has_value()) << day;
            // Only the middle day may hold the moment. Midnight of the 23rd must be in the 23rd
            // and not in the 22nd, so a day includes its start and excludes its end.
            EXPECT_EQ(local->holds(*moment), day == *row.stationDate) << day;
        }
    }
}

TEST(LocalTimeTest, TheDeskReadsBackTheMomentItWrites) {
    // The clock is read on both sides of the write, so the test holds even if the second changes
    // in between.
    const std::time_t before = std::time(nullptr);
    const std::optional<std::time_t> moment = store::momentOf(store::localTimestampNow());
    ASSERT_TRUE(moment.has_value());
    EXPECT_GE(*moment, before);
    EXPECT_LE(*moment, std::time(nullptr));
}

TEST(LocalTimeTest, ADayIsItsOwnTwentyFourHours) {
    const std::optional<store::LocalDay> day = store::localDayOf("2026-12-22");
    ASSERT_TRUE(day.has_value());
    // A timestamp that momentOf refused would be an empty optional, which equals no time, so the
    // comparison would fail.
    EXPECT_EQ(day->start, store::momentOf("2026-12-22T00:00:00-06:00"));
    EXPECT_EQ(day->end, store::momentOf("2026-12-23T00:00:00-06:00"));
    // 2026 is not a leap year; the table above accepts the same day in 2028.
    EXPECT_FALSE(store::localDayOf("2026-02-29").has_value());
    EXPECT_FALSE(store::localDayOf("hoy").has_value());
}

} // namespace
