#pragma once

#include <functional>

namespace bus {
class CBus;
} // namespace bus

namespace store {
class CStationStore;
} // namespace store

namespace desk {

class CReceiptPrinter;

// Draws a screen that shows the bus, from what its file holds now, on a cleared screen, and
// waits for a key. While it waits, a change another desk makes to the bus's file is drawn at
// once, through the usual diff, so an unchanged screen sends nothing, and a ticket the printer
// (nullptr: none) could not hand to CUPS is told on a screen of its own. Answers the key.
int showBusScreen(bus::CBus& bus, store::CStationStore& store, const std::function<void()>& draw,
                  CReceiptPrinter* printer);

} // namespace desk
