#pragma once

#include "bus/money.h"
#include "bus/ticket_counts.h"
#include "console/console.h"

#include <array>
#include <optional>

namespace bus {

// The five ticket types: everything the desk knows of each one. Four carry a discount on the
// base price and a per-bus quota; adult tickets are limited only by the free seats.
struct TicketType {
    char key;                       // key at the sale's type prompt
    char letter;                    // stored in the seat and the bus file
    int fileOrder;                  // line of its counter in the bus file, 0 for the first
    console::Colour colour;         // seat-map colour of its counter and seats
    int discountPercent;            // share of the base price taken off
    int Quotas::*quota;             // its quota; nullptr for adults
    int SoldCounters::*soldCounter; // its sold counter
    const char* menuLine;           // line of the sale's type prompt
    const char* confirmationWord;   // shown in the sale's confirmation, never stored
    const char* quotaFullMessage;   // the sale's refusal once the quota is reached; none for adults
};

inline constexpr std::array<TicketType, 5> ticketTypes{{
    {'1', 'A', 0, console::green, 0, nullptr, &SoldCounters::soldAdults, "1 : Adulto", "ADULTO",
     nullptr},
    {'2', 'E', 1, console::cyan, 15, &Quotas::quotaStudents, &SoldCounters::soldStudents,
     "2 : Estudiante", "ESTUDIANTE", "promocion estudiante llena"},
    {'3', 'M', 2, console::red, 25, &Quotas::quotaTeachers, &SoldCounters::soldTeachers,
     "3 : Maestro", "MAESTRO", "promocion maestro llena"},
    {'4', 'N', 3, console::magenta, 50, &Quotas::quotaChildren, &SoldCounters::soldChildren,
     "4 : Ninio", "INFANTE", "promocion ni\xF1o llena"},
    {'5', 'I', 4, console::brown, 70, &Quotas::quotaInsen, &SoldCounters::soldInsen, "5 : Insen",
     "INSEN", "promocion insen llena"},
}};

// Whatever walks the table walks the bus file's counter lines in their order.
inline constexpr bool ticketTypesInFileOrder = [] {
    for (std::size_t index = 0; index < ticketTypes.size(); ++index) {
        if (ticketTypes[index].fileOrder != static_cast<int>(index)) {
            return false;
        }
    }
    return true;
}();
static_assert(ticketTypesInFileOrder, "the bus file's counters follow the table");

// The type of a seat letter or of a key at the type prompt; nullptr when none has it.
const TicketType* ticketTypeByLetter(char letter);
const TicketType* ticketTypeByKey(int key);

// The type's quota among quotas; none for adults.
constexpr std::optional<int> quotaOf(const Quotas& quotas, const TicketType& type) {
    if (type.quota == nullptr) {
        return std::nullopt;
    }
    return quotas.*type.quota;
}

// What a ticket of the type costs on a bus of that base price: the price less its discount, to
// the nearest cent (150 gives 127.5, 112.5, 75 and 45).
constexpr CMoney priceAfterDiscount(CMoney price, const TicketType& type) {
    return price.lessPercent(type.discountPercent);
}

} // namespace bus
