/*
 * Keeps the built-in bus routes and a separate copy that can be replaced while the program runs.
 * Until useRoutes is called, routes and compiledRoutes give equal contents; after it only routes
 * changes. Both return views into vectors owned here, not copies.
 */
#include "store/route_table.h"

#include <vector>

namespace store {

namespace {

using bus::CMoney;

// Bus 4's quotas of 0 allow adult tickets only; bus 5's exceed its seats, so only free seats
// limit it.
const std::vector<Route> compiledTable{
    {"bux1",
     "Merida",
     "Merida",
     20,
     "07:00",
     CMoney::ofCents(15000),
     {.quotaStudents = 7, .quotaChildren = 7, .quotaInsen = 7, .quotaTeachers = 7}},
    {"bux2",
     "pomuch",
     "Pomuch",
     15,
     "08:00",
     CMoney::ofCents(30000),
     {.quotaStudents = 3, .quotaChildren = 6, .quotaInsen = 4, .quotaTeachers = 5}},
    {"bux3",
     "chetumal",
     "Chetumal",
     10,
     "09:00",
     CMoney::ofCents(150000),
     {.quotaStudents = 2, .quotaChildren = 8, .quotaInsen = 9, .quotaTeachers = 1}},
    {"bux4",
     "IXTA",
     "IXTA",
     5,
     "10:00",
     CMoney::ofCents(300000),
     {.quotaStudents = 0, .quotaChildren = 0, .quotaInsen = 0, .quotaTeachers = 0}},
    {"bux5",
     "campeche",
     "Campeche",
     3,
     "00:00",
     CMoney::ofCents(1000),
     {.quotaStudents = 10, .quotaChildren = 10, .quotaInsen = 10, .quotaTeachers = 10}},
};

// Copied once, on the first call, which must therefore come after compiledTable is initialised.
std::vector<Route>& servedTable() {
    static std::vector<Route> table = compiledTable;
    return table;
}

} // namespace

// Replacing the served table leaves this view intact, so passing it to useRoutes restores the
// built-in routes.
std::span<const Route> compiledRoutes() {
    return compiledTable;
}

// Take the span afresh after each useRoutes, which can move or shorten the storage behind it.
std::span<const Route> routes() {
    return servedTable();
}

// Replaces rather than merges: two routes given over five leave two, and an empty span leaves
// none. The argument must not be a view from routes, because assign cannot take its source from
// the vector it overwrites.
void useRoutes(std::span<const Route> table) {
    servedTable().assign(table.begin(), table.end());
}

} // namespace store
