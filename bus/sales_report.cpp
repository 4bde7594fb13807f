#include "bus.h"
#include "console/console.h"
#include "ticket_type.h"

#include <iostream>

namespace {

double unitPrice(float price, char letter) {
    return price - price * ticketTypeByLetter(letter)->discount;
}

} // namespace

void CBus::salesReport() {
    console::clrscr();
    showSeatMap();
    recomputeTotal();
    const double students = unitPrice(price, 'E');
    const double children = unitPrice(price, 'N');
    const double teachers = unitPrice(price, 'M');
    const double insen = unitPrice(price, 'I');
    // Children come before teachers here, unlike the seat map's counters.
    std::cout << std::endl
              << "================================================" << std::endl
              << "<Tipo >     <CanT> <Costo>   <Total>" << std::endl
              << "|Adultos     : " << soldAdults << "    " << price << "         "
              << static_cast<float>(soldAdults * price) << std::endl
              << "|Estudiantes : " << soldStudents << "    " << students << "       "
              << students * soldStudents << std::endl
              << "|Ni\xF1os       : " << soldChildren << "    " << children << "          "
              << children * soldChildren << std::endl
              << "|Maestros    : " << soldTeachers << "    " << teachers << "       "
              << teachers * soldTeachers << std::endl
              << "|Insen       : " << soldInsen << "    " << insen << "          "
              << insen * soldInsen << std::endl
              << "|DINERO TOTAL                   " << totalMoney << std::endl;
}
