#pragma once

namespace store {
class CStationStore;
class CFleet;
} // namespace store

namespace desk {

// The main menu: pick a route, see its summary, go on into it, or leave.
void runMainMenu(store::CFleet& fleet, store::CStationStore& store);

} // namespace desk
