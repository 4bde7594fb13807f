#include "route_menu.h"

#include "bus/bus.h"
#include "bus_news.h"
#include "bus_screen.h"
#include "console/console.h"
#include "desk/screen_texts.h"
#include "receipt_printer.h"
#include "store/station_store.h"

#include <functional>
#include <iostream>
#include <optional>

namespace desk {

using store::ChangeStart;
using store::CommitResult;
using store::CStationStore;
using store::SalesBySeat;

namespace {

// A sale or cancellation starts from what the bus's file holds now and is made against the
// file as it is at the clerk's 's', which another desk may have changed meanwhile: made, refused
// in the dialogue's own words, or, when the file cannot take it, not made, so the route screen
// always shows what the file holds.
void changeBus(bus::CBus& bus, CStationStore& store, bus::SeatChange::Kind kind,
               std::optional<bus::SeatChange> (bus::CBus::*dialogue)() const, const char* notMade,
               CReceiptPrinter* printer, const std::function<void()>& drawRoute) {
    console::clrscr();
    const ChangeStart start = store.startChange(bus, kind);
    if (start.news) {
        reportBusNews(store.placeOf(bus), bus, *start.news);
        console::getch();
        console::clrscr();
    }
    if (!store.takesChanges(bus)) {
        if (const std::optional<std::string> outage = store.outage()) {
            std::cout << *outage << std::endl;
        } else {
            reportBusTakesNoChange(store.placeOf(bus));
        }
        console::getch();
        return;
    }
    const SalesBySeat& shown = start.sales;
    std::optional<bus::SeatChange> change = (bus.*dialogue)();
    if (!change) {
        return;
    }
    if (const auto sold = shown.find(change->number);
        change->kind == bus::SeatChange::cancellation && sold != shown.end()) {
        change->cancelledSale = sold->second;
    }
    // The route screen that shows the change made is drawn while the store makes it durable, and
    // goes out only with the next screen, once the change is made.
    console::drawWhileWaiting([&drawRoute] {
        console::clrscr();
        drawRoute();
    });
    const CommitResult result = store.commit(bus, *change);
    console::drawWhileWaiting({});
    if (result.outcome != CommitResult::made) {
        console::dropPreparedScreen();
    }
    if (result.outcome == CommitResult::made && printer != nullptr) {
        printer->print(*change, result.record);
    } else if (result.outcome == CommitResult::refused) {
        std::cout << std::endl << result.refusal;
        console::getch();
    } else if (result.outcome == CommitResult::busy) {
        std::cout << std::endl << texts::busBusy << bus.getBusId() << texts::busBusyEnd;
        console::getch();
    } else if (result.outcome == CommitResult::failed) {
        // On a screen of its own: the reason would run into the seat map beside the dialogue.
        console::clrscr();
        reportSaveFailure(result.problem);
        std::cout << notMade << std::endl;
        console::getch();
    } else if (result.outcome == CommitResult::unknown) {
        console::clrscr();
        reportSaveFailure(result.problem);
        std::cout << texts::changeUnknown << std::endl;
        console::getch();
    }
}

// Every view alike: on a cleared screen, kept up to date, then a key to go back.
void showViewUntilKey(bus::CBus& bus, CStationStore& store, const std::function<void()>& view,
                      CReceiptPrinter* printer) {
    showBusScreen(bus, store, view, printer);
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

void runRoute(bus::CBus& bus, CStationStore& store, CReceiptPrinter* printer) {
    const std::function<void()> drawRoute = [&bus] {
        bus.showSeatMap();
        showRouteMenu();
    };
    for (;;) {
        const int key = showBusScreen(bus, store, drawRoute, printer);
        switch (key) {
        case '1':
            changeBus(bus, store, bus::SeatChange::sale, &bus::CBus::sellTicket, texts::saleNotMade,
                      printer, drawRoute);
            break;
        case '2':
            changeBus(bus, store, bus::SeatChange::cancellation, &bus::CBus::cancelTicket,
                      texts::cancellationNotMade, printer, drawRoute);
            break;
        case '3':
            showViewUntilKey(
                bus, store,
                [&bus] {
                    bus.showSeatMap();
                    std::cout << std::endl << texts::seatMapViewPrompt << ' ';
                },
                printer);
            break;
        case '4':
            showViewUntilKey(
                bus, store, [&bus] { bus.showSoldTickets(); }, printer);
            break;
        case '5':
            showViewUntilKey(
                bus, store, [&bus] { bus.salesReport(); }, printer);
            break;
        case '6':
        case console::endOfInput:
            return;
        default:
            // As at the main menu, the screen is drawn again whole.
            console::repaintWholeScreen();
            break;
        }
    }
}

} // namespace desk
