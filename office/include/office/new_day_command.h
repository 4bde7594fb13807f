#pragma once

#include <iosfwd>

namespace store {
class CStationStore;
} // namespace store

namespace office {

// `taquilla --nuevo-dia`: has the store put the day away and start empty buses, says on out what
// was done, or on err why not, and answers the exit status. Only with every desk closed.
int runNewDay(store::CStationStore& store, std::ostream& out, std::ostream& err);

} // namespace office
