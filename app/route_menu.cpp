#include "route_menu.h"

#include "bus/bus.h"
#include "console/console.h"
#include "desk_messages.h"
#include "storage.h"

#include <iostream>

namespace {

void saveChange(CBus& bus, CBusStorage& storage) {
    if (!storage.save(bus)) {
        std::cout << std::endl;
        reportSaveFailure(bus);
        console::getch();
    }
}

} // namespace

void showRouteMenu() {
    std::cout << "   =====================================" << std::endl
              << "             1. Vender Boleto" << std::endl
              << "             2. Cancelar Boleto" << std::endl
              << "             3. Mostrar camion" << std::endl
              << "             4. Boletos vendidos" << std::endl
              << "             5. Reporte de ventas" << std::endl
              << "             6. salir" << std::endl
              << "   =====================================" << std::endl
              << std::endl
              << "       <Presiona numero de opcion>";
}

void runRoute(CBus& bus, CBusStorage& storage) {
    for (;;) {
        console::clrscr();
        bus.showSeatMap();
        showRouteMenu();
        switch (console::getch()) {
        case '1':
            console::clrscr();
            if (bus.sellTicket()) {
                saveChange(bus, storage);
            }
            break;
        case '2':
            console::clrscr();
            if (bus.cancelTicket()) {
                saveChange(bus, storage);
            }
            break;
        case '3':
            console::clrscr();
            bus.showSeatMap();
            std::cout << std::endl << "Press any key to continue ";
            console::getch();
            break;
        case '4':
            console::clrscr();
            bus.showSoldTickets();
            break;
        case '5':
            console::clrscr();
            bus.salesReport();
            console::getch();
            break;
        case '6':
        case console::endOfInput:
            return;
        default:
            break;
        }
    }
}
