#pragma once

#include <string>

namespace store {

// Seconds east of UTC of a time as localTimestampNow writes it, "...-06:00".
int offsetOf(const std::string& moment);

// The moment as the window wrote it: its local time with its offset, from the seconds since the
// epoch and the offset the base keeps.
std::string momentText(long long epoch, int offset);

} // namespace store
