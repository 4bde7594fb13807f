#pragma once

#include <ctime>
#include <optional>
#include <string>
#include <string_view>

namespace store {

// Today's local date, "AAAA-MM-DD": the day of the journal's records, the close and the archive.
std::string localDateToday();

// The moment in local time, "AAAA-MM-DD HH:MM:SS", for a person to read.
std::string localDateTime(std::time_t when);

// Now in local time, ISO 8601 with its offset: "AAAA-MM-DDTHH:MM:SS-06:00".
std::string localTimestampNow();

// The moment a time as localTimestampNow writes it stands for, in whatever zone it was written;
// none for text that is not such a time.
std::optional<std::time_t> momentOf(std::string_view timestamp);

// The moments of a local day "AAAA-MM-DD", from its first to the next day's first; none for a
// date that is not a day. A moment falls on the same local day whatever offset it was written
// with.
struct LocalDay {
    std::time_t start;
    std::time_t end;

    bool holds(std::time_t moment) const { return moment >= start && moment < end; }
};
std::optional<LocalDay> localDayOf(std::string_view date);

} // namespace store
