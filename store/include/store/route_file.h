#pragma once

#include "store/route_table.h"

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace store {

// Where a station keeps its routes; without that file the compiled ones are served.
inline constexpr char stationRouteFile[] = "/etc/taquilla/rutas.conf";

// What is wrong with a route file, and on which of its lines.
struct RouteFileRefusal {
    int line;
    std::string reason;
};

// The routes of a route file's text, checked whole: every one fits the screens, the seat map and
// the bus files, or none is taken. None when the text names no route.
[[nodiscard]] std::variant<std::vector<Route>, RouteFileRefusal>
routesOfText(std::string_view text);

// Serves the routes of the file named, or of the station's file when none is named and it is
// there. The line for standard error, naming the file, when it is refused: one that anyone but
// its owner or root may write, that its reader neither owns nor root does, a link, anything but a
// regular file, or a text routesOfText refuses.
[[nodiscard]] std::optional<std::string> loadRouteFile(const char* named);

} // namespace store
