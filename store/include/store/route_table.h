#pragma once

#include "bus/ticket_counts.h"

#include <array>

namespace store {

// The five buses that leave the station, fixed in the program.
struct Route {
    const char* busId;
    const char* destination;
    int capacity;
    const char* departure;
    float price;
    bus::Quotas quotas;
};

// Bus 4's quotas of 0 allow adult tickets only; bus 5's exceed its seats, so only free seats
// limit it.
inline constexpr std::array<Route, 5> routeTable{{
    {"bux1",
     "Merida",
     20,
     "07:00",
     150,
     {.quotaStudents = 7, .quotaChildren = 7, .quotaInsen = 7, .quotaTeachers = 7}},
    {"bux2",
     "pomuch",
     15,
     "08:00",
     300,
     {.quotaStudents = 3, .quotaChildren = 6, .quotaInsen = 4, .quotaTeachers = 5}},
    {"bux3",
     "chetumal",
     10,
     "09:00",
     1500,
     {.quotaStudents = 2, .quotaChildren = 8, .quotaInsen = 9, .quotaTeachers = 1}},
    {"bux4",
     "IXTA",
     5,
     "10:00",
     3000,
     {.quotaStudents = 0, .quotaChildren = 0, .quotaInsen = 0, .quotaTeachers = 0}},
    {"bux5",
     "campeche",
     3,
     "00:00",
     10,
     {.quotaStudents = 10, .quotaChildren = 10, .quotaInsen = 10, .quotaTeachers = 10}},
}};

} // namespace store
