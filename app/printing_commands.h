#pragma once

#include "printer/printer_setting.h"
#include "store/route_table.h"
#include "store/station_store.h"

#include <iosfwd>
#include <optional>
#include <string>

namespace app {

// `--reimprimir ID`: the sale the journal holds by that id, printed again and marked so. Answers
// the exit status: 1, with the reason on err, when there is no such sale in force or the printer
// did not take it.
int reprintTicket(store::CStationStore& store, const std::string& id,
                  const printer::PrinterSetting& printer, std::ostream& err);

// `--pasajeros BUS`: the bus's sold seats, on out, or to the printer when there is one. Answers
// the exit status: 1, with the reason on err, when the bus could not be read or the printer did
// not take the list.
int listPassengers(store::CStationStore& store, const store::Route& route,
                   const std::optional<printer::PrinterSetting>& printer, std::ostream& out,
                   std::ostream& err);

} // namespace app
