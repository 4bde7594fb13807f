#pragma once

#include "printer/ticket.h"
#include "store/journal_record.h"

#include <string>

namespace printer {

// What a ticket tells of a journal record of a sale or a cancellation: the bus's destination and
// departure from the route table, the type's word from the ticket types. A slip's number is the
// sale it undoes (cancelledSale) when known, its own record's otherwise.
[[nodiscard]] TicketFacts ticketOfRecord(const store::JournalRecord& record,
                                         const std::string& station,
                                         const std::string& cancelledSale = {});

} // namespace printer
