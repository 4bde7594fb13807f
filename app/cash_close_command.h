#pragma once

#include <iosfwd>
#include <string>
#include <variant>

namespace app {

// What `--corte` was asked for: the day, "AAAA-MM-DD", and whether as CSV.
struct [[nodiscard]] CloseRequest {
    std::string day;
    bool csv = false;
};

// The first word `--corte` does not take, and whether it stood where the date goes.
struct [[nodiscard]] CloseRefusal {
    const char* word;
    bool badDate;
};

// The words after `--corte`: "--csv" and a date, each at most once, in either order; no date is
// today's local date.
std::variant<CloseRequest, CloseRefusal> closeRequestOf(int count, const char* const* words);

// Reads the day's journals, movimientos.csv of the current folder and those of the day's
// archives, without locking them, and prints the close of the day on out; lines that could not
// be read are counted in a warning per journal on err. Answers false, with the reason on err,
// when a journal or an archive's folder is there but cannot be read; an absent one is an empty
// day.
bool printCashClose(const CloseRequest& request, std::ostream& out, std::ostream& err);

} // namespace app
