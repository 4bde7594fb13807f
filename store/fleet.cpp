#include "store/fleet.h"

namespace store {

CFleet::CFleet(std::span<const Route> routes) {
    for (const Route& route : routes) {
        auto& bus = owned.emplace_back(
            std::make_unique<bus::CBus>(route.busId, route.destination, route.capacity));
        everyBus.push_back(bus.get());
        bus->setDeparture(route.departure);
        bus->setPrice(route.price);
        bus->setQuotas(route.quotas);
    }
}

CFleet::~CFleet() {
    everyBus.clear();
    while (!owned.empty()) {
        owned.pop_back();
    }
}

} // namespace store
