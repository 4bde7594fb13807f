#pragma once

#include "bus/money.h"
#include "bus/ticket_counts.h"

#include <cstddef>
#include <span>
#include <string>

namespace store {

// One bus that leaves the station: where it goes, when, at what fare and with how many seats.
struct Route {
    std::string busId;       // names its file, its records and its summary
    std::string destination; // Windows-1252, as the bus's screens show it
    std::string menuLabel;   // Windows-1252, its entry in the main menu
    int capacity;
    std::string departure;
    bus::CMoney price; // the adult fare; the other types take their discount off it
    bus::Quotas quotas;
};

// Every menu key is one digit, and the key after the last route leaves.
inline constexpr std::size_t mostRoutes = 8;

// The routes of a station without a route file, fixed in the program.
std::span<const Route> compiledRoutes();

// The routes the desk and the office serve: those useRoutes was given, or the compiled ones.
std::span<const Route> routes();
// Once, at start-up, before anything is served.
void useRoutes(std::span<const Route> table);

} // namespace store
