#pragma once

#include "app/store_choice.h"
#include "printer/printer_setting.h"

#include <iosfwd>
#include <optional>

namespace app {

// Handles the arguments before anything else. `--rutas ARCHIVO`, anywhere on the line, or else
// /etc/taquilla/rutas.conf when it is there, gives the routes served, read before anything else
// but --version; a file refused answers 1 with one line on err. `-C CARPETA` (`--carpeta`),
// anywhere on the line, is entered next; a folder that cannot be entered answers 1 with the reason
// on err. Then
// --help, --version, --taquillas (the desks open in the folder), --nuevo-dia and --corte (the
// cash close of a day) print and answer 0 (1, with a message on err, when the folder holds no bus
// file for the last three, the text could not be written or the journal read); anything else
// prints the usage line on err and answers 2, touching nothing; no other argument answers
// std::nullopt (run the desk, in the folder entered). `--base CONEXION`, or TAQUILLA_BASE, puts
// the station in that base instead, as choice tells the desk; `--crear-base` makes it there.
// `--impresora DESTINO`, anywhere on the line, or TAQUILLA_IMPRESORA names the printer of the
// desk (left in deskPrinter), of --reimprimir ID and of --pasajeros CAMION.
std::optional<int> handleCommandLine(int argc, const char* const* argv, std::ostream& out,
                                     std::ostream& err, StoreChoice& choice,
                                     std::optional<printer::PrinterSetting>* deskPrinter = nullptr);

} // namespace app
