/*
 * Shows a bus screen until a key is pressed, rereading the bus when its storage reports changes
 * and redrawing only if its saved text differs.
 */
#include "bus_screen.h"

#include "app/storage.h"
#include "bus/bus.h"
#include "console/console.h"

#include <sstream>
#include <string>

namespace app {

namespace {

std::string fileTextOf(const bus::CBus& bus) {
    std::ostringstream text;
    bus.save(text);
    return text.str();
}

} // namespace

int showBusScreen(bus::CBus& bus, CBusStorage& storage, const std::function<void()>& draw) {
    storage.refresh(bus);
    console::clrscr();
    draw();
    for (;;) {
        const int key = console::getchOrReadable(storage.changesDescriptor());
        if (key != console::descriptorReadable) {
            return key;
        }
        if (!storage.takeChanges()) {
            continue;
        }
        // Taken before refresh overwrites the bus; afterwards there would be nothing to compare
        // with.
        const std::string shown = fileTextOf(bus);
        storage.refresh(bus);
        if (fileTextOf(bus) != shown) {
            console::clrscr();
            draw();
        }
    }
}

} // namespace app
