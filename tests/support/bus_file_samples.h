#pragma once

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
    float base;
    std::array<float, 5> paid;
    std::array<const char*, 5> paidTexts;
};

inline constexpr RoutePrices routePrices[] = {
    {150, {150, 127.5, 112.5, 75, 45}, {"150", "127.5", "112.5", "75", "45"}},
    {300, {300, 255, 225, 150, 90}, {"300", "255", "225", "150", "90"}},
    {1500, {1500, 1275, 1125, 750, 450}, {"1500", "1275", "1125", "750", "450"}},
    {3000, {3000, 2550, 2250, 1500, 900}, {"3000", "2550", "2250", "1500", "900"}},
    {10, {10, 8.5, 7.5, 5, 3}, {"10", "8.5", "7.5", "5", "3"}},
};
