#pragma once

namespace bus {

// What a bus has sold of each ticket type, in the order of the bus file's counter lines.
struct SoldCounters {
    int soldAdults = 0;
    int soldStudents = 0;
    int soldTeachers = 0;
    int soldChildren = 0;
    int soldInsen = 0;
};

// The most tickets of each discounted type a bus may sell; adults are limited only by the free
// seats.
struct Quotas {
    int quotaStudents = 5;
    int quotaChildren = 5;
    int quotaInsen = 5;
    int quotaTeachers = 5;
};

} // namespace bus
