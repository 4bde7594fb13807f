#pragma once

#include <cstdint>

namespace bus {

// One seat of a bus, stored and copied as a whole.
struct Seat {
    std::int32_t number;   // 1-based; seat k of the array holds k + 1
    char type;             // ticket type letter, or 'x' when free
    float price;           // price paid; 0 when free
    std::int32_t occupied; // 1 when sold, 0 when free, 2 when held
    char name[20];         // one word, NUL-terminated; "x" when free
};

static_assert(sizeof(Seat) == 36, "the construction message and the bus files count 36 bytes");

inline constexpr char freeSeatType = 'x';
inline constexpr char freeSeatName[] = "x";

// A seat whose line in its bus file could not be read: shown taken, never sold, and freed only
// by a cancellation. The bus file keeps it as "7 ? 0 2 ?".
inline constexpr char heldSeatType = '?';
inline constexpr std::int32_t heldSeatMark = 2;
inline constexpr char heldSeatName[] = "?";

} // namespace bus
