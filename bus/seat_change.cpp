#include "bus/bus.h"
#include "bus/dialogue_texts.h"
#include "bus/ticket_type.h"

#include <cstring>

namespace bus {

const char* CBus::refusalToSell(const Seat& seat) {
    if (seat.occupied == soldSeatMark) {
        return texts::seatTaken;
    }
    // A held seat, or a value only a file the desk did not write holds: never sell over it.
    if (seat.occupied != freeSeatMark) {
        return texts::seatNotForSale;
    }
    return nullptr;
}

// Only the chosen type's quota counts: another type's counter has no say in this sale.
const char* CBus::quotaRefusal(const TicketType& type) const {
    if (type.quotaFullMessage != nullptr && getSold(type.letter) >= getQuota(type.letter)) {
        return type.quotaFullMessage;
    }
    return nullptr;
}

const char* CBus::refusalFor(const SeatChange& change) const {
    if (change.number < 1 || change.number > capacity) {
        return texts::noSuchSeat;
    }
    const Seat& seat = seats[change.number - 1];
    if (change.kind == SeatChange::sale) {
        if (const char* refusal = refusalToSell(seat)) {
            return refusal;
        }
        const TicketType* type = ticketTypeByLetter(change.after.type);
        return type == nullptr ? texts::seatNotForSale : quotaRefusal(*type);
    }
    // The ticket shown in the confirmation must still be the one in the seat.
    const bool sameTicket = seat.occupied == change.before.occupied &&
                            seat.type == change.before.type &&
                            std::strcmp(seat.name, change.before.name) == 0;
    return seat.occupied != freeSeatMark && sameTicket ? nullptr : texts::seatAlreadyFree;
}

void CBus::apply(const SeatChange& change) {
    seats[change.number - 1] = change.after;
    recountFromSeats();
}

} // namespace bus
