#pragma once

namespace bus {
class CBus;
} // namespace bus

namespace store {
class CStationStore;
} // namespace store

namespace desk {

// The route sub-menu under the bus's seat map: sell, cancel, the views, leave. A sale or a
// cancellation is saved to the bus file at once, so a confirmed ticket outlives a crash.
void runRoute(bus::CBus& bus, store::CStationStore& store);

} // namespace desk
