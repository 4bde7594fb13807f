#pragma once

#include <array>

// The five buses that leave the station, fixed in the program.
struct Route {
    const char* busId;
    const char* destination;
    int capacity;
    const char* departure;
    float price;
    int quotaStudents;
    int quotaChildren;
    int quotaInsen;
    int quotaTeachers;

    // The quota of a ticket type letter; adults are limited only by the seats.
    constexpr int quotaFor(char letter) const {
        switch (letter) {
        case 'E':
            return quotaStudents;
        case 'M':
            return quotaTeachers;
        case 'N':
            return quotaChildren;
        case 'I':
            return quotaInsen;
        default:
            return capacity;
        }
    }
};

// Bus 4's quotas of 0 allow adult tickets only; bus 5's exceed its seats, so only free seats
// limit it.
inline constexpr std::array<Route, 5> routeTable{{
    {"bux1", "Merida", 20, "07:00", 150, 7, 7, 7, 7},
    {"bux2", "pomuch", 15, "08:00", 300, 3, 6, 4, 5},
    {"bux3", "chetumal", 10, "09:00", 1500, 2, 8, 9, 1},
    {"bux4", "IXTA", 5, "10:00", 3000, 0, 0, 0, 0},
    {"bux5", "campeche", 3, "00:00", 10, 10, 10, 10, 10},
}};
