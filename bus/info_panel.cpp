/*
 * Prints a summary of one bus to std::cout: its trip data, a row per ticket type setting what may
 * be sold beside what has been sold, then the money and seat totals. It only reads the bus, taking
 * the rows from its quotas and sold counters.
 */
#include "bus/bus.h"

#include <iostream>

namespace bus {

void CBus::showInfo() const {
    // Adults have no quota, so their first figure is the seats still free. The other rows show the
    // whole quota, not what is left of it: 2 students sold out of 5 print as 5 and 2.
    std::cout << "\n<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<" << std::endl
              << "| Camion       : " << busId << std::endl
              << "| Destino      : " << destination << std::endl
              << "| Hora Salida  : " << departure << std::endl
              << "| Costo Boleto : $" << price << std::endl
              << "| Capacidad    : " << capacity << " asientos" << std::endl
              << "|xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx" << std::endl
              << "|   Descuentos -  Autorizados  -  Vendidos" << std::endl
              << "|    Adultos     : " << freeSeats() << "\t\t" << sold.soldAdults << std::endl
              << "|    Estudiantes : " << quotas.quotaStudents << "\t\t" << sold.soldStudents
              << std::endl
              << "|    Ni\xF1os       : " << quotas.quotaChildren << "\t\t" << sold.soldChildren
              << std::endl
              << "|    Maestros    : " << quotas.quotaTeachers << "\t\t" << sold.soldTeachers
              << std::endl
              << "|    Insen       : " << quotas.quotaInsen << "\t\t" << sold.soldInsen << std::endl
              << "|    DINERO TOTAL              " << totalMoney() << std::endl
              << "|    asientos ocupados         " << occupiedSeats() << std::endl
              << "|    asientos libres           " << freeSeats() << std::endl
              << ">>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>" << std::endl;
}

} // namespace bus
