#pragma once

#include <string>
#include <vector>

// A folder as a busy day leaves it: the five bus files and a journal of as many records as asked,
// sales and cancellations by four windows over the five buses with a few voided sales, every
// record consistent with the bus files, as the desks would have written them.
namespace bench {

// The day every record falls on.
inline constexpr char benchDay[] = "2026-12-24";

struct DayFolder {
    // Seats of bus 1 free at the end of the day, for a benchmark to sell.
    std::vector<int> freeSeatsOfBus1;
};

// Writes movimientos.csv and bux1.txt to bux5.txt into folder, replacing them; the same records
// for the same count and seed.
DayFolder writeDayFolder(const std::string& folder, long records, unsigned seed = 2412);

// The five bus files with every seat free, and no journal: a first morning.
void writeFreeBusFiles(const std::string& folder);

// A fresh folder under the working directory, named after what it is for.
std::string makeScratchFolder(const std::string& purpose);

} // namespace bench
