#pragma once

#include <ctime>
#include <string>

namespace app {

// Today's local date, "AAAA-MM-DD": the day of the journal's records, the close and the archive.
std::string localDateToday();

// The moment in local time, "AAAA-MM-DD HH:MM:SS", for a person to read.
std::string localDateTime(std::time_t when);

// Now in local time, ISO 8601 with its offset: "AAAA-MM-DDTHH:MM:SS-06:00".
std::string localTimestampNow();

} // namespace app
