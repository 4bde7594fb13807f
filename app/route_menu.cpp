#include "route_menu.h"

#include "app/screen_texts.h"
#include "app/storage.h"
#include "bus/bus.h"
#include "console/console.h"
#include "folder_messages.h"

#include <iostream>
#include <sstream>

namespace app {

namespace {

// A sale or cancellation is made only once its file holds it: a change that cannot be saved is
// undone, so the route screen always shows what the file holds.
void changeBus(bus::CBus& bus, CBusStorage& storage, bool (bus::CBus::*dialogue)(),
               const char* notMade) {
    console::clrscr();
    if (!storage.canSave(bus)) {
        reportBusTakesNoChange(bus);
        console::getch();
        return;
    }
    std::ostringstream before;
    bus.save(before);
    if (!(bus.*dialogue)()) {
        return;
    }
    if (const FileProblem problem = storage.save(bus)) {
        std::istringstream asItWas(before.str());
        bus.load(asItWas);
        // On a screen of its own: the reason would run into the seat map beside the dialogue.
        console::clrscr();
        reportSaveFailure(bus, problem);
        std::cout << notMade << std::endl;
        console::getch();
    }
}

// Every view alike: on a cleared screen, then a key to go back.
template <typename View> void showView(const View& view) {
    console::clrscr();
    view();
    console::getch();
}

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
              << "       " << texts::routeMenuPrompt;
}

} // namespace

void runRoute(bus::CBus& bus, CBusStorage& storage) {
    for (;;) {
        console::clrscr();
        bus.showSeatMap();
        showRouteMenu();
        switch (console::getch()) {
        case '1':
            changeBus(bus, storage, &bus::CBus::sellTicket, texts::saleNotMade);
            break;
        case '2':
            changeBus(bus, storage, &bus::CBus::cancelTicket, texts::cancellationNotMade);
            break;
        case '3':
            showView([&bus] {
                bus.showSeatMap();
                std::cout << std::endl << texts::seatMapViewPrompt << ' ';
            });
            break;
        case '4':
            showView([&bus] { bus.showSoldTickets(); });
            break;
        case '5':
            showView([&bus] { bus.salesReport(); });
            break;
        case '6':
        case console::endOfInput:
            return;
        default:
            break;
        }
    }
}

} // namespace app
