#pragma once

#include "bus/bus.h"
#include "store/route_table.h"

#include <memory>
#include <span>
#include <vector>

namespace store {

// The buses of the routes, built in their order and destroyed in the reverse order, as the buses
// tell the screen when they are made and unmade.
class CFleet {
public:
    explicit CFleet(std::span<const Route> table = routes());
    ~CFleet();
    CFleet(const CFleet&) = delete;
    CFleet& operator=(const CFleet&) = delete;

    int size() const { return static_cast<int>(owned.size()); }
    // By 0-based position in the routes.
    bus::CBus& bus(int index) { return *owned[static_cast<std::size_t>(index)]; }
    // Every bus, in the routes' order.
    std::span<bus::CBus* const> buses() const { return everyBus; }

private:
    std::vector<std::unique_ptr<bus::CBus>> owned;
    std::vector<bus::CBus*> everyBus;
};

} // namespace store
