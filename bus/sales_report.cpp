/*
 * Shows the seat map and under it a table of tickets sold by type, with count, unit price and
 * product, closed by totalMoney(). The rows come from the sold counters and the bus's base price,
 * not from the prices stored in the seats.
 */
#include "bus/bus.h"
#include "bus/ticket_type.h"
#include "console/console.h"

#include <iostream>

namespace bus {

namespace {

// The lookup's result is used without a test, so the letter must be one in ticketTypes.
CMoney unitPrice(CMoney price, char letter) {
    return priceAfterDiscount(price, *ticketTypeByLetter(letter));
}

} // namespace

void CBus::salesReport() const {
    // Drawn first, since it ends by moving the cursor to the top left corner.
    showSeatMap();
    // The discount is rounded to the cent before multiplying: at a base price of 150, three
    // students make 3 x 127.5 = 382.5.
    const CMoney students = unitPrice(price, 'E');
    const CMoney children = unitPrice(price, 'N');
    const CMoney teachers = unitPrice(price, 'M');
    const CMoney insen = unitPrice(price, 'I');
    // Children come before teachers here, unlike the seat map's counters.
    std::cout << std::endl
              << "================================================" << std::endl
              << "<Tipo >     <CanT> <Costo>   <Total>" << std::endl
              << "|Adultos     : " << sold.soldAdults << "    " << price << "         "
              << price * sold.soldAdults << std::endl
              << "|Estudiantes : " << sold.soldStudents << "    " << students << "       "
              << students * sold.soldStudents << std::endl
              << "|Ni\xF1os       : " << sold.soldChildren << "    " << children << "          "
              << children * sold.soldChildren << std::endl
              << "|Maestros    : " << sold.soldTeachers << "    " << teachers << "       "
              << teachers * sold.soldTeachers << std::endl
              << "|Insen       : " << sold.soldInsen << "    " << insen << "          "
              << insen * sold.soldInsen << std::endl
              << "|DINERO TOTAL                   " << totalMoney() << std::endl;
}

} // namespace bus
