#include "main_menu.h"

#include "bus/bus.h"
#include "bus_screen.h"
#include "console/console.h"
#include "desk/screen_texts.h"
#include "receipt_printer.h"
#include "receipt_printing.h"
#include "route_menu.h"
#include "store/fleet.h"
#include "store/route_table.h"
#include "store/station_store.h"
#include "store_lines.h"

#include <algorithm>
#include <iostream>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace desk {

using store::CFleet;
using store::CStationStore;

namespace {

// " |            1.  Merida                 |": 42 characters, the entry's text in a field of 23.
std::string boxLine(const std::string& entry) {
    std::string line = " |            " + entry;
    line.resize(41, ' ');
    return line + '|';
}

void showMainMenu() {
    std::cout << "                    tome la opcion que prefiera" << std::endl
              << std::endl
              << std::endl
              << std::endl;
    constexpr char edge[] = " |=======================================|";
    const std::span<const store::Route> table = store::routes();
    std::vector<std::string> lines{edge};
    for (std::size_t index = 0; index < table.size(); ++index) {
        lines.push_back(boxLine(std::to_string(index + 1) + ".  " + table[index].menuLabel));
    }
    lines.push_back(boxLine(std::to_string(table.size() + 1) + ".  salir"));
    lines.emplace_back(edge);
    // The box ends above the prompt's row 20, from row 10 as long as it fits.
    int row = std::min(10, 20 - static_cast<int>(lines.size()));
    for (const std::string& line : lines) {
        console::gotoxy(20, row++);
        std::cout << line << std::endl;
    }
}

// Asks whether to go on into the chosen route.
void promptToEnterRoute() {
    console::gotoxy(25, 20);
    std::cout << texts::continuePrompt << "    ";
}

// The menu with its prompt, and the outage below it while there is one.
void drawMainMenu(CStationStore& store) {
    drawWithOutage(store, [] {
        showMainMenu();
        console::gotoxy(30, 20);
        std::cout << texts::mainMenuPrompt << "  ";
    });
}

// Waits for the clerk's key while the store keeps its link and the printer tells of tickets it
// could not print, and draws the menu again only when what it says changed or a notice covered it.
int waitOnMainMenu(CStationStore& store, CReceiptPrinter* printer) {
    for (;;) {
        const std::optional<std::string> shownOutage = store.outage();
        const int link = store.linkDescriptor();
        const int key =
            console::getchOrReadable(printer != nullptr ? printer->wakeDescriptor(link) : link);
        if (key != console::descriptorReadable) {
            return key;
        }
        const bool told = printer != nullptr && tellPrintFailures(*printer);
        store.takeLinkChanges();
        if (showNotices(store) || told || store.outage() != shownOutage) {
            drawMainMenu(store);
        }
    }
}

} // namespace

void runMainMenu(CFleet& fleet, CStationStore& store, CReceiptPrinter* printer) {
    for (;;) {
        drawMainMenu(store);
        const int key = waitOnMainMenu(store, printer);
        console::clrscr();
        if (key == '1' + fleet.size() || key == console::endOfInput) {
            return;
        }
        if (key >= '1' && key < '1' + fleet.size()) {
            bus::CBus& bus = fleet.bus(key - '1');
            const int answer = showBusScreen(
                bus, store,
                [&bus] {
                    bus.showInfo();
                    promptToEnterRoute();
                },
                printer);
            if (answer == 's') {
                runRoute(bus, store, printer);
            }
        } else {
            // A key no entry has draws the menu again whole: the clerk presses one to be rid of
            // what another program wrote over the screen.
            console::repaintWholeScreen();
        }
    }
}

} // namespace desk
