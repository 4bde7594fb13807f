#pragma once

namespace store {
class CStationStore;
} // namespace store

namespace desk {

// A whole run of the desk over the store: start-up, then the first run that creates the bus
// files, or a normal run that loads them, serves the clerk and saves them back. Answers the exit
// status.
int runDesk(store::CStationStore& store);

} // namespace desk
