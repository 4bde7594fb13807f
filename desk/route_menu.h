#pragma once

namespace bus {
class CBus;
} // namespace bus

namespace store {
class CStationStore;
} // namespace store

namespace desk {

class CReceiptPrinter;

// The route sub-menu under the bus's seat map: sell, cancel, the views, leave. A sale or a
// cancellation is saved to the bus file at once, so a confirmed ticket outlives a crash, and then
// printed when there is a printer (printer is nullptr when there is none).
void runRoute(bus::CBus& bus, store::CStationStore& store, CReceiptPrinter* printer);

} // namespace desk
