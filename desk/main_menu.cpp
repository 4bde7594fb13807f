#include "main_menu.h"

#include "bus/bus.h"
#include "bus_screen.h"
#include "console/console.h"
#include "desk/screen_texts.h"
#include "route_menu.h"
#include "store/fleet.h"

#include <iostream>

namespace desk {

using store::CFleet;
using store::CStationStore;

namespace {

void showMainMenu() {
    std::cout << "                    tome la opcion que prefiera" << std::endl
              << std::endl
              << std::endl
              << std::endl;
    constexpr const char* boxLines[] = {
        " |=======================================|", " |            1.  Merida                 |",
        " |            2.  Pomuch                 |", " |            3.  Chetumal               |",
        " |            4.  IXTA                   |", " |            5.  Campeche               |",
        " |            6.  salir                  |", " |=======================================|",
    };
    int row = 10;
    for (const char* line : boxLines) {
        console::gotoxy(20, row++);
        std::cout << line << std::endl;
    }
}

// Asks whether to go on into the chosen route.
void promptToEnterRoute() {
    console::gotoxy(25, 20);
    std::cout << texts::continuePrompt << "    ";
}

} // namespace

void runMainMenu(CFleet& fleet, CStationStore& store, CReceiptPrinter* printer) {
    for (;;) {
        console::clrscr();
        showMainMenu();
        console::gotoxy(30, 20);
        std::cout << texts::mainMenuPrompt << "  ";
        const int key = console::getch();
        console::clrscr();
        if (key == '6' || key == console::endOfInput) {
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
