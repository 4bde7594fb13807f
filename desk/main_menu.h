#pragma once

namespace app {

class CStationStore;
class CFleet;

// The main menu: pick a route, see its summary, go on into it, or leave.
void runMainMenu(CFleet& fleet, CStationStore& store);

} // namespace app
