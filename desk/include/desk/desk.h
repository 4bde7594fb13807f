#pragma once

#include "printer/printer_setting.h"

#include <optional>

namespace store {
class CStationStore;
} // namespace store

namespace desk {

// A whole run of the desk over the store: start-up, then the first run that creates the bus
// files, or a normal run that loads them, serves the clerk and saves them back. Each sale and
// cancellation is printed when there is a printer. Answers the exit status.
int runDesk(store::CStationStore& store, const std::optional<printer::PrinterSetting>& printer);

} // namespace desk
