#pragma once

#include <iosfwd>
#include <optional>

namespace app {

// Handles the arguments before anything else: --help, --version and --taquillas (the desks open
// in the current folder) print and answer 0 (1, with a
// message on err, when the text could not be written), anything else prints the usage line on
// err and answers 2; no argument answers std::nullopt (run the desk).
std::optional<int> handleCommandLine(int argc, const char* const* argv, std::ostream& out,
                                     std::ostream& err);

} // namespace app
