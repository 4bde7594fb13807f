/*
 * Formats moments in the machine's local time zone, as a date, as date and time, or as a timestamp
 * with its offset from UTC.
 */
#include "app/local_time.h"

namespace app {

namespace {

std::tm localOf(std::time_t when) {
    // Zeroed first, so the fields have values even if localtime_r fails.
    std::tm local{};
    localtime_r(&when, &local);
    return local;
}

} // namespace

std::string localDateToday() {
    const std::tm local = localOf(std::time(nullptr));
    char text[16] = {};
    std::strftime(text, sizeof text, "%Y-%m-%d", &local);
    return text;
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
    // Keeps the cut two characters before the end within the text; with it, an offset of -0600
    // becomes -06:00.
    if (when.size() < 5) {
        return when;
    }
    return when.substr(0, when.size() - 2) + ':' + when.substr(when.size() - 2);
}

} // namespace app
