#pragma once

#include "printer/ticket.h"

#include <string>
#include <vector>

namespace printer {

// A bus's sold seats for its driver, text in UTF-8 as the journal holds it.
struct PassengerList {
    struct Row {
        int seat;
        std::string passenger;
        std::string type; // the type's word
    };

    std::string station;
    std::string bus;
    std::string destination;
    std::string departure;
    std::vector<Row> rows;
};

// The list as lines of UTF-8 for standard output, every control character '?'.
[[nodiscard]] std::string passengerListText(const PassengerList& list);

// The same lines as an ESC/POS job, ended by a cut.
[[nodiscard]] std::string passengerListJob(const PassengerList& list, PaperWidth width);

} // namespace printer
