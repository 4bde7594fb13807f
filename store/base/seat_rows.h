#pragma once

#include "pg_result.h"

namespace bus {
class CBus;
} // namespace bus

namespace store {

// The seats' rows (asiento, estado, tipo, precio as text, pasajero, in seat order) put into the bus
// as its file's text, so its own loader checks every seat as it does for the folder. Whether the
// bus took them: one row per seat, each one the bus can hold.
[[nodiscard]] bool loadSeatRows(bus::CBus& bus, const CPgResult& rows);

} // namespace store
