/*
 * Puts the store's state before the clerk in two ways: an outage shares the screen being drawn,
 * while a notice takes a screen to itself and waits for a key.
 */
#include "store_lines.h"

#include "console/console.h"
#include "store/station_store.h"

#include <iostream>
#include <optional>
#include <string>

namespace desk {

namespace {

// The row below every screen's text and the seat map.
constexpr int outageRow = 24;

} // namespace

void drawWithOutage(store::CStationStore& store, const std::function<void()>& draw) {
    console::clrscr();
    if (const std::optional<std::string> outage = store.outage()) {
        console::gotoxy(1, outageRow);
        std::cout << *outage;
        // The caller's drawing has to start at the top left, not behind the outage text on row 24.
        console::gotoxy(1, 1);
    }
    draw();
}

bool showNotices(store::CStationStore& store) {
    bool shown = false;
    while (const std::optional<std::string> notice = store.takeNotice()) {
        console::clrscr();
        std::cout << *notice << std::endl;
        console::getch();
        shown = true;
    }
    return shown;
}

} // namespace desk
