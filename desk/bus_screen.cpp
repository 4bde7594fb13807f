#include "bus_screen.h"

#include "bus/bus.h"
#include "bus_news.h"
#include "console/console.h"
#include "receipt_printer.h"
#include "receipt_printing.h"
#include "store/station_store.h"

#include <iostream>
#include <optional>
#include <string>

namespace desk {

using store::CStationStore;
using store::Refresh;

namespace {

// The row below every bus screen's text and the seat map.
constexpr int outageRow = 24;

// Brings the bus up to what the store holds; a bus found damaged or unusable meanwhile is news
// the clerk reads, on a screen of its own, before the bus's screen. Answers whether the bus was
// read again.
bool refreshWithNews(bus::CBus& bus, CStationStore& store) {
    const Refresh refreshed = store.refresh(bus);
    if (refreshed.news) {
        console::clrscr();
        reportBusNews(store.placeOf(bus), bus, *refreshed.news);
        console::getch();
    }
    return refreshed.readAgain;
}

// What became of a change whose answer was lost, each on a screen of its own.
void showNotices(CStationStore& store) {
    while (const std::optional<std::string> notice = store.takeNotice()) {
        console::clrscr();
        std::cout << *notice << std::endl;
        console::getch();
    }
}

// The screen, and on its last row why nothing can be sold or cancelled now, if so.
void drawWithOutage(CStationStore& store, const std::function<void()>& draw) {
    console::clrscr();
    if (const std::optional<std::string> outage = store.outage()) {
        console::gotoxy(1, outageRow);
        std::cout << *outage;
        console::gotoxy(1, 1);
    }
    draw();
}

} // namespace

int showBusScreen(bus::CBus& bus, CStationStore& store, const std::function<void()>& draw,
                  CReceiptPrinter* printer) {
    // What came before is in the reading that follows; from here on the store tells of this bus.
    static_cast<void>(store.takeChanges(bus));
    showNotices(store);
    refreshWithNews(bus, store);
    drawWithOutage(store, draw);
    for (;;) {
        const int changes = store.changesDescriptor();
        const int key = console::getchOrReadable(
            printer != nullptr ? printer->wakeDescriptor(changes) : changes);
        if (key != console::descriptorReadable) {
            return key;
        }
        const bool told = printer != nullptr && tellPrintFailures(*printer);
        const bool changed = store.takeChanges(bus);
        if (!changed && !told) {
            continue;
        }
        const std::optional<std::string> notice =
            changed ? store.takeNotice() : std::optional<std::string>();
        if (notice) {
            console::clrscr();
            std::cout << *notice << std::endl;
            console::getch();
            showNotices(store);
        }
        if ((changed && refreshWithNews(bus, store)) || notice || told) {
            drawWithOutage(store, draw);
        }
    }
}

} // namespace desk
