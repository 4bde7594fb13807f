#include "bus/bus.h"
#include "bus/dialogue_texts.h"
#include "bus/ticket_type.h"
#include "console/console.h"
#include "dialogue_prompts.h"
#include "typed_input.h"

#include <iostream>

namespace bus {

bool CBus::sellTicket() {
    showSeatMap();
    const std::optional<int> number = askSeatNumber(capacity);
    if (!number) {
        return false;
    }
    Seat& seat = seats[*number - 1];
    if (seat.occupied == 1) {
        refuse(texts::seatTaken);
        return false;
    }
    // Only a file the desk did not write holds another value; never sell over it.
    if (seat.occupied != 0) {
        refuse(texts::seatNotForSale);
        return false;
    }

    std::cout << texts::namePrompt << ' ' << std::endl;
    const std::optional<std::string> name = readPassengerName();
    if (!name) {
        return false;
    }

    std::cout << std::endl << texts::typePrompt << std::endl;
    for (const TicketType& type : ticketTypes) {
        std::cout << type.menuLine << std::endl;
    }
    const TicketType* type = ticketTypeByKey(console::getch());
    if (type == nullptr) {
        return false;
    }
    // Only the chosen type's quota is checked: counters over another type's quota, from a file
    // the desk did not write, must not stop this sale nor be lowered by it.
    if (type->quotaFullMessage != nullptr && getSold(type->letter) >= getQuota(type->letter)) {
        refuse(type->quotaFullMessage);
        return false;
    }

    Seat ticket{};
    ticket.number = *number;
    ticket.type = type->letter;
    ticket.price = discountedPrice(price, *type);
    ticket.occupied = 1;
    name->copy(ticket.name, sizeof ticket.name - 1);

    std::cout << std::endl
              << "Esta seguro de vender" << std::endl
              << "El boleto numero... " << *number << std::endl
              << "A nombre de........ " << ticket.name << std::endl
              << "Al precio de....... " << ticket.price << std::endl
              << "Del tipo........... " << type->confirmationWord << std::endl
              << "Con destino a...... " << destination << std::endl
              << std::endl
              << texts::sellQuestion << *number << texts::answerHint;
    if (console::getch() != 's') {
        return false;
    }
    seat = ticket;
    recountFromSeats();
    return true;
}

} // namespace bus
