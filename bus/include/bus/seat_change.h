#pragma once

#include "bus/seat.h"

#include <string>

namespace bus {

// A sale or a cancellation the clerk confirmed: the seat as the dialogue showed it, and as the
// change leaves it. It is made against the bus as its file holds it at that moment, which may
// no longer be what the dialogue showed.
struct SeatChange {
    enum Kind { sale, cancellation };

    Kind kind;
    int number; // 1-based
    Seat before;
    Seat after;
    // For a cancellation: the journal's id of the sale the dialogue showed, empty when the journal
    // holds none, so that a ticket sold again meanwhile to the same passenger is not the one
    // undone.
    std::string cancelledSale{};
};

} // namespace bus
