/*
 * Carries a time zone's offset between text and seconds: offsetOf reads it from the end of a
 * written time, and momentText writes a time with it.
 */
#include "movement_moment.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace store {

int offsetOf(const std::string& moment) {
    if (moment.size() < 6) {
        return 0;
    }
    const std::string zone = moment.substr(moment.size() - 6);
    // "-06:00" gives 6 * 3600 + 0 * 60 = 21600, negated below.
    const int seconds =
        std::atoi(zone.substr(1, 2).c_str()) * 3600 + std::atoi(zone.substr(4, 2).c_str()) * 60;
    return zone[0] == '-' ? -seconds : seconds;
}

std::string momentText(long long epoch, int offset) {
    // Shifted first, the UTC breakdown yields local fields whatever the machine's own zone.
    const std::time_t shifted = static_cast<std::time_t>(epoch + offset);
    std::tm fields{};
    gmtime_r(&shifted, &fields);
    char text[64] = {};
    // The sign is printed apart: -19800 gives 330 minutes, "-05:30".
    const int minutes = (offset < 0 ? -offset : offset) / 60;
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d%c%02d:%02d",
                  fields.tm_year + 1900, fields.tm_mon + 1, fields.tm_mday, fields.tm_hour,
                  fields.tm_min, fields.tm_sec, offset < 0 ? '-' : '+', minutes / 60, minutes % 60);
    return text;
}

} // namespace store
