#pragma once

#include <ctime>
#include <optional>
#include <string>
#include <string_view>

namespace app {

// Today's local date, "AAAA-MM-DD": the day of the journal's records, the close and the archive.
std::string localDateToday();

// The moment in local time, "AAAA-MM-DD HH:MM:SS", for a person to read.
std::string localDateTime(std::time_t when);

// Now in local time, ISO 8601 with its offset: "AAAA-MM-DDTHH:MM:SS-06:00".
std::string localTimestampNow();

// The local date, "AAAA-MM-DD", of a time as localTimestampNow writes it in whatever zone: the
// same moment falls on the same date here, whatever the offset it was written with. None for
// text that is not such a time.
std::optional<std::string> localDateOf(std::string_view timestamp);

} // namespace app
