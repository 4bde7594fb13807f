/*
 * Runs the dialogue that cancels a ticket and returns the confirmed change, or nothing when the
 * clerk leaves, declines or picks a free seat. The bus itself stays as it was: the change takes
 * effect through apply.
 */
#include "bus/bus.h"
#include "bus/dialogue_texts.h"
#include "console/console.h"
#include "dialogue_prompts.h"

#include <iostream>

namespace bus {

std::optional<SeatChange> CBus::cancelTicket() const {
    const std::optional<int> number = askSeatNumber(capacity);
    if (!number) {
        return std::nullopt;
    }
    const Seat& seat = seats[*number - 1];
    // Only free seats are refused, so a held seat can be released here.
    if (seat.occupied == freeSeatMark) {
        refuse(texts::seatAlreadyFree);
        return std::nullopt;
    }

    std::cout << std::endl
              << "Esta seguro de cancelar" << std::endl
              << "El boleto numero... " << *number << std::endl
              << "A nombre de........ " << seat.name << std::endl
              << "Al precio de....... " << seat.price << std::endl
              << "Del tipo........... " << seat.type << std::endl
              << "Con destino a...... " << destination << std::endl
              << texts::cancelQuestion << *number << texts::answerHint;
    // Any other key, a capital S included, means no.
    if (console::getch() != 's') {
        return std::nullopt;
    }
    Seat freed{};
    freeSeat(freed, seat.number);
    return SeatChange{SeatChange::cancellation, *number, seat, freed};
}

} // namespace bus
