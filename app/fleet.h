#pragma once

#include "app/route_table.h"
#include "bus/bus.h"

#include <array>
#include <optional>

namespace app {

// The five buses of the route table, built in its order and destroyed in the reverse order, as
// an array's elements are.
class CFleet {
public:
    CFleet();
    CFleet(const CFleet&) = delete;
    CFleet& operator=(const CFleet&) = delete;

    static constexpr int size() { return static_cast<int>(routeTable.size()); }
    // By 0-based position in the route table.
    bus::CBus& bus(int index) { return *buses[index]; }

private:
    std::array<std::optional<bus::CBus>, routeTable.size()> buses;
};

} // namespace app
