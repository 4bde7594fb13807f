#pragma once

#include <iosfwd>
#include <optional>

namespace app {

// Handles the arguments before anything else: --help, --version, --taquillas (the desks open
// in the current folder) and --corte (the cash close of a day) print and answer 0 (1, with a
// message on err, when the text could not be written or the journal read), anything else prints
// the usage line on err and answers 2; no argument answers std::nullopt (run the desk).
std::optional<int> handleCommandLine(int argc, const char* const* argv, std::ostream& out,
                                     std::ostream& err);

} // namespace app
