/*
 * Gathers what a ticket or slip prints from one journal record, looking up in the station's tables
 * what the record does not hold.
 */
#include "printer/ticket_of_record.h"

#include "bus/ticket_type.h"
#include "encoding/cp1252.h"
#include "store/route_table.h"

namespace printer {

using store::JournalOperation;
using store::JournalRecord;

TicketFacts ticketOfRecord(const JournalRecord& record, const std::string& station,
                           const std::string& cancelledSale) {
    TicketFacts facts;
    facts.kind =
        record.operation == JournalOperation::sale ? TicketFacts::sale : TicketFacts::cancellation;
    facts.station = station;
    facts.bus = record.bus;
    // A bus missing from the route table leaves destination and departure empty; the ticket is
    // still made.
    for (const store::Route& route : store::routes()) {
        if (record.bus == route.busId) {
            facts.destination = encoding::utf8FromCp1252(route.destination);
            facts.departure = route.departure;
        }
    }
    facts.seat = record.seat;
    facts.passenger = record.passenger;
    const bus::TicketType* type =
        record.type.size() == 1 ? bus::ticketTypeByLetter(record.type.front()) : nullptr;
    // A type that is not one known letter is printed as the record has it.
    facts.type = type != nullptr ? type->confirmationWord : record.type;
    facts.price = record.price;
    facts.moment = record.moment;
    facts.window = record.window;
    if (facts.kind == TicketFacts::sale) {
        facts.number = record.id;
    } else {
        // The slip carries two numbers: the sale's, which also becomes the QR code, and its own.
        // When the sale is not known, both are the slip's own id.
        facts.number = cancelledSale.empty() ? record.id : cancelledSale;
        facts.cancellationNumber = record.id;
    }
    return facts;
}

} // namespace printer
