/*
 * Lists the seats in order with passenger, ticket letter and price, then the bus's total. Free
 * seats are listed too, as x with price 0.
 */
#include "bus/bus.h"

#include <iostream>

namespace bus {

void CBus::showSoldTickets() const {
    std::cout << "______________________________________" << std::endl
              << "| ASIENTO - NOMBRE -  BOLETO - PRECIO        |" << std::endl;
    // The position is shown, not the stored seat number.
    for (int index = 0; index < capacity; ++index) {
        const Seat& seat = seats[index];
        std::cout << "|    " << index + 1 << "       " << seat.name << "          " << seat.type
                  << "        " << seat.price << "    |" << std::endl;
    }
    // Whatever is printed next continues this line.
    std::cout << "TOTAL                  " << totalMoney();
}

} // namespace bus
