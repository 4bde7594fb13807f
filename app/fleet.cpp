#include "fleet.h"

namespace app {

CFleet::CFleet() {
    for (std::size_t index = 0; index < routeTable.size(); ++index) {
        const Route& route = routeTable[index];
        bus::CBus& bus = buses[index].emplace(route.busId, route.destination, route.capacity);
        bus.setDeparture(route.departure);
        bus.setPrice(route.price);
        bus.setQuotas(route.quotas);
    }
}

} // namespace app
