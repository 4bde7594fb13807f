/*
 * Turns moments into local text and text back into moments. Writing goes through localtime_r and
 * strftime; reading goes through numberAt and dayOf, which refuse malformed text before any
 * arithmetic. momentOf takes the offset from the text itself, while localDayOf asks mktime for the
 * zone's own midnights, so the two can be compared as plain time_t values.
 */
#include "store/local_time.h"

#include <chrono>

namespace store {

namespace {

std::tm localOf(std::time_t when) {
    std::tm local{};
    localtime_r(&when, &local);
    return local;
}

std::string localDate(std::time_t when) {
    const std::tm local = localOf(when);
    char text[16] = {};
    std::strftime(text, sizeof text, "%Y-%m-%d", &local);
    return text;
}

// The number written at text[from, from + length), digits only; none otherwise.
// A close reads a moment per record, so this stays cheap enough to inline.
inline std::optional<int> numberAt(std::string_view text, std::size_t from, std::size_t length) {
    // The whole field must lie inside the text, so the loop never reads past its end. Fields here
    // have four digits at most, which cannot overflow the int.
    if (from + length > text.size()) {
        return std::nullopt;
    }
    int number = 0;
    for (std::size_t at = from; at < from + length; ++at) {
        const char digit = text[at];
        if (digit < '0' || digit > '9') {
            return std::nullopt;
        }
        number = number * 10 + (digit - '0');
    }
    return number;
}

// The calendar day "AAAA-MM-DD" names; none for text that names no day.
std::optional<std::chrono::sys_days> dayOf(std::string_view date) {
    if (date.size() != 10 || date[4] != '-' || date[7] != '-') {
        return std::nullopt;
    }
    const std::optional<int> year = numberAt(date, 0, 4);
    const std::optional<int> month = numberAt(date, 5, 2);
    const std::optional<int> day = numberAt(date, 8, 2);
    if (!year || !month || !day) {
        return std::nullopt;
    }
    const std::chrono::year_month_day calendar{std::chrono::year{*year},
                                               std::chrono::month(static_cast<unsigned>(*month)),
                                               std::chrono::day(static_cast<unsigned>(*day))};
    // Good digits are not enough: 2026-02-30 is refused here, while 2028-02-29 passes.
    if (!calendar.ok()) {
        return std::nullopt;
    }
    return std::chrono::sys_days(calendar);
}

} // namespace

std::string localDateToday() {
    return localDate(std::time(nullptr));
}

std::string localDateTime(std::time_t when) {
    const std::tm local = localOf(when);
    char text[32] = {};
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return text;
}

std::string localTimestampNow() {
    const std::tm local = localOf(std::time(nullptr));
    char text[40] = {};
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S%z", &local);
    // ISO 8601 writes the offset as +HH:MM; strftime gives +HHMM.
    const std::string when = text;
    // With fewer than two characters, the subtraction below would wrap around and substr would
    // throw.
    if (when.size() < 5) {
        return when;
    }
    return when.substr(0, when.size() - 2) + ':' + when.substr(when.size() - 2);
}

std::optional<std::time_t> momentOf(std::string_view timestamp) {
    // AAAA-MM-DDTHH:MM:SS+HH:MM
    constexpr std::string_view shape = "0000-00-00T00:00:00+00:00";
    if (timestamp.size() != shape.size()) {
        return std::nullopt;
    }
    // Only the fixed separators are compared here. A '0' in the shape stands for a digit and the
    // '+' for either sign, both checked further down.
    for (std::size_t at = 0; at < shape.size(); ++at) {
        const bool separator = shape[at] != '0' && shape[at] != '+';
        if (separator && timestamp[at] != shape[at]) {
            return std::nullopt;
        }
    }
    const char sign = timestamp[19];
    const std::optional<std::chrono::sys_days> day = dayOf(timestamp.substr(0, 10));
    const std::optional<int> hour = numberAt(timestamp, 11, 2);
    const std::optional<int> minute = numberAt(timestamp, 14, 2);
    const std::optional<int> second = numberAt(timestamp, 17, 2);
    const std::optional<int> offsetHours = numberAt(timestamp, 20, 2);
    const std::optional<int> offsetMinutes = numberAt(timestamp, 23, 2);
    // Second 60 is let through for a leap second; the sum below makes it the first second of the
    // next minute.
    if ((sign != '+' && sign != '-') || !day || !hour || !minute || !second || !offsetHours ||
        !offsetMinutes || *hour > 23 || *minute > 59 || *second > 60 || *offsetHours > 23 ||
        *offsetMinutes > 59) {
        return std::nullopt;
    }
    // The sign covers the minutes as well as the hours: -06:30 gives -(21600 + 1800) = -23400.
    const long long offset = (sign == '-' ? -1 : 1) * (*offsetHours * 3600LL + *offsetMinutes * 60);
    // The time as written is counted as if it were UTC, then the offset is taken off:
    // 1970-01-01T00:00:00-06:00 gives 0 + 21600 = 21600.
    const long long written =
        day->time_since_epoch().count() * 86400LL + *hour * 3600LL + *minute * 60LL + *second;
    return static_cast<std::time_t>(written - offset);
}

std::optional<LocalDay> localDayOf(std::string_view date) {
    const std::optional<std::chrono::sys_days> day = dayOf(date);
    if (!day) {
        return std::nullopt;
    }
    // Local midnight of the day and of the next; mktime moves a midnight a clock change skips to
    // the day's first moment.
    const auto midnight = [](std::chrono::sys_days of) {
        const std::chrono::year_month_day calendar(of);
        std::tm local{};
        local.tm_year = static_cast<int>(calendar.year()) - 1900;
        local.tm_mon = static_cast<int>(static_cast<unsigned>(calendar.month())) - 1;
        local.tm_mday = static_cast<int>(static_cast<unsigned>(calendar.day()));
        // Lets mktime work out whether daylight saving time is in force at that midnight.
        local.tm_isdst = -1;
        return std::mktime(&local);
    };
    // The end is the next day's own midnight and not the start plus 86400, since a day on which
    // the clocks change may last 23 or 25 hours.
    return LocalDay{midnight(*day), midnight(*day + std::chrono::days(1))};
}

} // namespace store
