/*
 * Looks up a ticket type in the constant table, so the pointers returned stay valid throughout the
 * program.
 */
#include "bus/ticket_type.h"

#include <algorithm>

namespace bus {

const TicketType* ticketTypeByLetter(char letter) {
    const auto found =
        std::find_if(ticketTypes.begin(), ticketTypes.end(),
                     [letter](const TicketType& type) { return type.letter == letter; });
    return found == ticketTypes.end() ? nullptr : &*found;
}

// Compared as int: a key code outside char's range matches no type instead of being narrowed into
// one.
const TicketType* ticketTypeByKey(int key) {
    const auto found = std::find_if(ticketTypes.begin(), ticketTypes.end(),
                                    [key](const TicketType& type) { return type.key == key; });
    return found == ticketTypes.end() ? nullptr : &*found;
}

} // namespace bus
