#include "bus_screen.h"

#include "bus/bus.h"
#include "bus_news.h"
#include "console/console.h"
#include "receipt_printer.h"
#include "receipt_printing.h"
#include "store/station_store.h"
#include "store_lines.h"

#include <iostream>
#include <optional>
#include <string>

namespace desk {

using store::CStationStore;
using store::Refresh;

namespace {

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

} // namespace

int showBusScreen(bus::CBus& bus, CStationStore& store, const std::function<void()>& draw,
                  CReceiptPrinter* printer) {
    // What came before is in the reading that follows; from here on the store tells of this bus.
    static_cast<void>(store.takeChanges(bus));
    static_cast<void>(showNotices(store));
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
            static_cast<void>(showNotices(store));
        }
        if ((changed && refreshWithNews(bus, store)) || notice || told) {
            drawWithOutage(store, draw);
        }
    }
}

} // namespace desk
