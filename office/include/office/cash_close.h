#pragma once

#include "bus/ticket_type.h"
#include "store/journal_record.h"
#include "store/route_table.h"

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace office {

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

// One row per bus of the close, in its routes' order.
using BusTable = std::vector<BusFigures>;

struct WindowFigures {
    std::string window; // "<login>@<terminal>", as the journal has it; a clerk's login alone
    BusTable buses;
};

struct [[nodiscard]] CashClose {
    std::vector<store::Route> routes;   // the buses of every table's rows, in their order
    std::vector<WindowFigures> windows; // in byte order of their names
    // Per clerk seen at more than one window, the sum of those windows, in byte order of the
    // logins: what one drawer holds. A clerk at one window has that window's table.
    std::vector<WindowFigures> clerks;
    BusTable station;                  // all windows together
    int skippedLines = 0;              // lines that could not be read, the header aside
    std::vector<int> skippedByJournal; // the same per journal, in the order the journals came
};

// The figures of one day, "AAAA-MM-DD", out of its journals in the order they were written (an
// archived day's before the folder's): the sales and cancellations of that day still in force,
// i.e. not voided by a later record of the operation "anulacion" with the same id and bus,
// whatever that record's day. A record's day is the local date of its moment, whatever offset
// its window wrote it with. A record found in two journals (the day archived by a new day that
// was cut short, then archived again) counts once. A record of a bus the routes lack is one the
// close cannot read.
CashClose cashCloseOf(const std::vector<store::RecordedJournal>& journals, std::string_view day,
                      std::span<const store::Route> routes = store::routeTable);

// The sum of a table's rows.
BusFigures totalOf(const BusTable& table);

} // namespace office
