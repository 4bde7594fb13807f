/*
 * Builds one bus per route, in the order given, and destroys them last first.
 */
#include "fleet.h"

namespace app {

CFleet::CFleet(std::span<const Route> routes) {
    for (const Route& route : routes) {
        auto& bus = buses.emplace_back(
            std::make_unique<bus::CBus>(route.busId, route.destination, route.capacity));
        bus->setDeparture(route.departure);
        bus->setPrice(route.price);
        bus->setQuotas(route.quotas);
    }
}

CFleet::~CFleet() {
    // Popped one by one because a growable standard container does not promise this order itself.
    while (!buses.empty()) {
        buses.pop_back();
    }
}

} // namespace app
