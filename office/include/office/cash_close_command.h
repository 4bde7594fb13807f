#pragma once

#include <iosfwd>
#include <string>
#include <variant>

namespace store {
class CStationStore;
} // namespace store

namespace office {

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

// Reads the day's records from the store, without locking it, and prints the close of the day on
// out; lines that could not be read are counted in a warning per journal on err. Answers false,
// with the reason on err, when the store could not read them; a day without records is an empty
// one.
bool printCashClose(store::CStationStore& store, const CloseRequest& request, std::ostream& out,
                    std::ostream& err);

} // namespace office
