/*
 * Writes a bus's rows out as the text its loader reads: a count line for each ticket type, then a
 * line for each seat.
 */
#include "seat_rows.h"

#include "bus/bus.h"
#include "bus/ticket_type.h"
#include "encoding/cp1252.h"

#include <sstream>

namespace store {

bool loadSeatRows(bus::CBus& bus, const CPgResult& rows) {
    int sold[bus::ticketTypes.size()] = {};
    std::ostringstream seats;
    for (int row = 0; row < rows.rows(); ++row) {
        const std::string type = rows.text(row, 2);
        for (std::size_t at = 0; at < bus::ticketTypes.size(); ++at) {
            // Only rows whose state is "1" count, under the type whose single letter matches.
            sold[at] += rows.text(row, 1) == "1" && type.size() == 1 &&
                                type[0] == bus::ticketTypes[at].letter
                            ? 1
                            : 0;
        }
        // The order differs from the columns': 5, 1, A, 120.00, Ana becomes "5 A 120.00 1 Ana".
        seats << rows.text(row, 0) << ' ' << type << ' ' << rows.text(row, 3) << ' '
              << rows.text(row, 1) << ' ' << encoding::cp1252FromUtf8Lossy(rows.text(row, 4))
              << '\n';
    }
    std::ostringstream text;
    for (std::size_t at = 0; at < bus::ticketTypes.size(); ++at) {
        text << bus::ticketTypes[at].letter << "= " << sold[at] << '\n';
    }
    text << seats.str();
    std::istringstream in(text.str());
    // The row count is checked first, so a wrong one leaves the bus untouched.
    return rows.rows() == bus.getCapacity() && bus.load(in);
}

} // namespace store
