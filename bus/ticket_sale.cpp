/*
 * Runs the dialogue that sells a ticket: seat, passenger name, ticket type, then confirmation.
 * Each step can end it with std::nullopt, and a confirmed sale comes back as a SeatChange holding
 * the seat before and after. The bus is not altered here; refusalFor tests such a change by the
 * same seat and quota rules, and apply writes it.
 */
#include "bus/bus.h"
#include "bus/dialogue_texts.h"
#include "bus/ticket_type.h"
#include "console/console.h"
#include "dialogue_prompts.h"
#include "typed_input.h"

#include <iostream>

namespace bus {

namespace {

// Waits for one of the types' keys; a slip of the finger is no answer. nullptr when the clerk
// left with Esc or the input ended.
const TicketType* chooseTicketType() {
    for (;;) {
        const int key = console::getch();
        // End of input must leave the loop too, or it would go round forever without a key.
        if (key == console::escapeKey || key == console::endOfInput) {
            return nullptr;
        }
        if (const TicketType* type = ticketTypeByKey(key)) {
            return type;
        }
    }
}

} // namespace

std::optional<SeatChange> CBus::sellTicket() const {
    showSeatMap();
    const std::optional<int> number = askSeatNumber(capacity);
    if (!number) {
        return std::nullopt;
    }
    const Seat& seat = seats[*number - 1];
    // Refused before the name is asked, so the clerk types nothing for a seat that cannot be sold.
    if (const char* refusal = refusalToSell(seat)) {
        refuse(refusal);
        return std::nullopt;
    }

    std::cout << texts::namePrompt << ' ' << std::endl;
    const std::optional<std::string> answer = readAnswer();
    if (!answer) {
        return std::nullopt;
    }
    const std::string name = passengerNameIn(*answer);

    std::cout << std::endl << texts::typePrompt << std::endl;
    for (const TicketType& type : ticketTypes) {
        std::cout << type.menuLine << std::endl;
    }
    const TicketType* type = chooseTicketType();
    if (type == nullptr) {
        return std::nullopt;
    }
    // The quota can be tested only now, as it depends on the chosen type.
    if (const char* refusal = quotaRefusal(*type)) {
        refuse(refusal);
        return std::nullopt;
    }

    // Zeroed as a whole, which the name below relies on.
    Seat ticket{};
    ticket.number = *number;
    ticket.type = type->letter;
    ticket.price = priceAfterDiscount(price, *type);
    ticket.occupied = soldSeatMark;
    // copy adds no NUL: at most 19 of the 20 characters are written, and the last stays zero.
    name.copy(ticket.name, sizeof ticket.name - 1);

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
        return std::nullopt;
    }
    // The seat as shown goes along, so that the change carries both states.
    return SeatChange{SeatChange::sale, *number, seat, ticket};
}

} // namespace bus
