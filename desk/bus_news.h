#pragma once

#include "store/file_problem.h"
#include "store/station_store.h"

#include <string>

namespace bus {
class CBus;
} // namespace bus

namespace desk {

// What the desk tells the clerk about where the buses are kept, beyond what the bus screens say.
// A place is what the store names it.

// "Error al guardar el archivo: ", the place the problem is about and why in parentheses, with a
// line end.
void reportSaveFailure(const store::FileProblem& problem);

// A bus that could not be read whole: a damaged one, the copy kept of it and the seats that could
// not be read, or an unusable one and why. Each on its lines, with their line ends.
void reportBusNews(const std::string& place, const bus::CBus& bus, const store::BusNews& news);

// Why a sale or cancellation is not offered on a bus whose place cannot be written, with a line
// end.
void reportBusTakesNoChange(const std::string& place);

} // namespace desk
