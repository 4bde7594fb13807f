#pragma once

namespace app {

class CBusStorage;
class CFleet;

// The main menu: pick a route, see its summary, go on into it, or leave.
void runMainMenu(CFleet& fleet, CBusStorage& storage);

} // namespace app
