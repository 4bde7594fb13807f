#pragma once

#include "bus/money.h"

#include <array>

// Bus files and prices several tests start from.

// Bus 5 with nothing sold, and with seat 2 sold to Ana as a student at its base price of 10.
inline constexpr char threeFreeSeats[] = "A= 0\nE= 0\nM= 0\nN= 0\nI= 0\n"
                                         "1 x 0 0 x\n2 x 0 0 x\n3 x 0 0 x\n";
inline constexpr char anaAsStudent[] = "A= 0\nE= 1\nM= 0\nN= 0\nI= 0\n"
                                       "1 x 0 0 x\n2 E 8.5 1 Ana\n3 x 0 0 x\n";

// Each route's base price and what the five ticket types pay on it, in the ticket-type table's
// order, as numbers and as a bus file writes them.
struct RoutePrices {
    bus::CMoney base;
    std::array<bus::CMoney, 5> paid;
    std::array<const char*, 5> paidTexts;
};

// A price in cents, short enough for a table.
constexpr bus::CMoney cents(std::int64_t amount) {
    return bus::CMoney::ofCents(amount);
}

inline constexpr RoutePrices routePrices[] = {
    {cents(15000),
     {cents(15000), cents(12750), cents(11250), cents(7500), cents(4500)},
     {"150", "127.5", "112.5", "75", "45"}},
    {cents(30000),
     {cents(30000), cents(25500), cents(22500), cents(15000), cents(9000)},
     {"300", "255", "225", "150", "90"}},
    {cents(150000),
     {cents(150000), cents(127500), cents(112500), cents(75000), cents(45000)},
     {"1500", "1275", "1125", "750", "450"}},
    {cents(300000),
     {cents(300000), cents(255000), cents(225000), cents(150000), cents(90000)},
     {"3000", "2550", "2250", "1500", "900"}},
    {cents(1000),
     {cents(1000), cents(850), cents(750), cents(500), cents(300)},
     {"10", "8.5", "7.5", "5", "3"}},
};
