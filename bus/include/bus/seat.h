#pragma once

#include "bus/money.h"

#include <cstddef>
#include <cstdint>

namespace bus {

// One seat of a bus, stored and copied as a whole.
struct Seat {
    std::int32_t number;   // 1-based; seat k of the array holds k + 1
    char type;             // ticket type letter, or 'x' when free
    CMoney price;          // price paid; 0 when free
    std::int32_t occupied; // freeSeatMark, soldSeatMark or heldSeatMark
    char name[20];         // one word, NUL-terminated; "x" when free
};

// What the construction message counts a seat as: the record with the 32-bit price it was first
// written with. Clerks and their scripts read that message, so it stays while the price is kept in
// cents.
inline constexpr std::size_t announcedSeatBytes = 36;

// What a seat's `occupied` holds, the number its line in the bus file carries after the price.
// A held seat is one whose line could not be read: shown taken, never sold, and freed only by a
// cancellation; the bus file keeps it as "7 ? 0 2 ?".
inline constexpr std::int32_t freeSeatMark = 0;
inline constexpr std::int32_t soldSeatMark = 1;
inline constexpr std::int32_t heldSeatMark = 2;

inline constexpr char freeSeatType = 'x';
inline constexpr char freeSeatName[] = "x";
inline constexpr char heldSeatType = '?';
inline constexpr char heldSeatName[] = "?";

} // namespace bus
