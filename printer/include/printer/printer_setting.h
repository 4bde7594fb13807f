#pragma once

#include "printer/ticket.h"

#include <optional>
#include <string>
#include <variant>

namespace printer {

// Where the desk's tickets and lists go: a CUPS destination and its paper.
struct PrinterSetting {
    std::string destination;
    PaperWidth width = PaperWidth::wide80;
};

// A setting that cannot be used, in the words that follow "taquilla: ".
struct SettingRefusal {
    std::string reason;
};

// The printer from --impresora when given (optionDestination), else from TAQUILLA_IMPRESORA;
// none when neither names one. The paper from TAQUILLA_ANCHO, 58 or 80 (80 when unset).
std::variant<std::optional<PrinterSetting>, SettingRefusal>
printerSettingOf(const char* optionDestination);

// The station's name for its tickets and lists: TAQUILLA_CENTRAL, or "Central de autobuses".
std::string stationName();

} // namespace printer
