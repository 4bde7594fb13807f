#pragma once

#include <string>
#include <vector>

namespace harness {

// One step of a clerk's session: a sale when typeKey is set, else a cancellation.
struct Change {
    int route;
    int seat;
    std::string name; // typed in UTF-8, as a terminal sends it
    char typeKey = 0;
};

// A session of the desk in plain mode, its keys piped in, in a time zone of its own when set.
struct Session {
    std::vector<Change> changes;
    std::string timeZone;
};

// The keys of a session from the start-up prompt to the farewell, a route entered for each run of
// changes on it.
inline std::string keysOf(const Session& session) {
    std::string keys = " ";
    int route = 0;
    for (const Change& change : session.changes) {
        if (change.route != route) {
            keys += (route != 0 ? "6" : "") + std::to_string(change.route) + "s";
            route = change.route;
        }
        keys += change.typeKey != 0 ? "1" + std::to_string(change.seat) + "\n" + change.name +
                                          "\n" + change.typeKey + "s"
                                    : "2" + std::to_string(change.seat) + "\ns";
    }
    return keys + (route != 0 ? "6" : "") + "6 ";
}

} // namespace harness
