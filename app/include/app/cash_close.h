#pragma once

#include "app/route_table.h"
#include "bus/ticket_type.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace app {

// Money in cents: the journal's prices have at most two decimals, and whole cents add up
// exactly where floats would drift over a long day.
using Cents = std::int64_t;

// What one bus took at one window, or at all of them.
struct BusFigures {
    std::array<int, bus::ticketTypes.size()> sold{}; // tickets sold, in the ticket-type order
    int cancellations = 0;
    Cents taken = 0;    // sum of the sales' prices
    Cents returned = 0; // sum of the cancellations' prices

    Cents net() const { return taken - returned; }
    bool hasRecords() const;
    BusFigures& operator+=(const BusFigures& other);
};

// One row per bus, in the route table's order.
using BusTable = std::array<BusFigures, routeTable.size()>;

struct WindowFigures {
    std::string window; // "<login>@<terminal>", as the journal has it
    BusTable buses;
};

struct CashClose {
    std::vector<WindowFigures> windows; // in byte order of their names
    BusTable station;                   // all windows together
    int skippedLines = 0;               // lines that could not be read, the header aside
};

// The figures of one day, "AAAA-MM-DD", out of the journal's whole text: its sales and
// cancellations of that day still in force, i.e. not voided by a later record of the operation
// "anulacion" with the same id, whatever that record's day.
CashClose cashCloseOf(std::string_view journal, std::string_view day);

// The sum of a table's rows.
BusFigures totalOf(const BusTable& table);

} // namespace app
