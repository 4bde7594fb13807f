/*
 * Builds a bus for each route of a table and owns them, with a second list of plain pointers in
 * the same order.
 */
#include "store/fleet.h"

namespace store {

CFleet::CFleet(std::span<const Route> table) {
    for (const Route& route : table) {
        auto& bus = owned.emplace_back(std::make_unique<bus::CBus>(
            route.busId.c_str(), route.destination.c_str(), route.capacity));
        everyBus.push_back(bus.get());
        bus->setDeparture(route.departure.c_str());
        bus->setPrice(route.price);
        bus->setQuotas(route.quotas);
    }
}

CFleet::~CFleet() {
    // The plain pointers go first, so none outlives its bus; the buses then go from last to first.
    everyBus.clear();
    while (!owned.empty()) {
        owned.pop_back();
    }
}

} // namespace store
