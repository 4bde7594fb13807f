#include "bus.h"

#include <iostream>

void CBus::showInfo() {
    recomputeTotal();
    std::cout << "\n<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<" << std::endl
              << "| Camion       : " << busId << std::endl
              << "| Destino      : " << destination << std::endl
              << "| Hora Salida  : " << departure << std::endl
              << "| Costo Boleto : $" << price << std::endl
              << "| Capacidad    : " << capacity << " asientos" << std::endl
              << "|xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx" << std::endl
              << "|   Descuentos -  Autorizados  -  Vendidos" << std::endl
              << "|    Adultos     : " << freeSeats() << "\t\t" << soldAdults << std::endl
              << "|    Estudiantes : " << quotaStudents << "\t\t" << soldStudents << std::endl
              << "|    Ni\xF1os       : " << quotaChildren << "\t\t" << soldChildren << std::endl
              << "|    Maestros    : " << quotaTeachers << "\t\t" << soldTeachers << std::endl
              << "|    Insen       : " << quotaInsen << "\t\t" << soldInsen << std::endl
              << "|    DINERO TOTAL              " << totalMoney << std::endl
              << "|    asientos ocupados         " << occupiedSeats() << std::endl
              << "|    asientos libres           " << freeSeats() << std::endl
              << ">>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>" << std::endl;
}
