#pragma once

namespace store {
class CStationStore;
class CFleet;
} // namespace store

namespace desk {

class CReceiptPrinter;

// The main menu: pick a route, see its summary, go on into it, or leave.
// Each sale and cancellation is printed on printer, unless it is nullptr.
void runMainMenu(store::CFleet& fleet, store::CStationStore& store, CReceiptPrinter* printer);

} // namespace desk
