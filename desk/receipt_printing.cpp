#include "receipt_printing.h"

#include "console/console.h"
#include "desk/screen_texts.h"
#include "printer/print_queue.h"
#include "printer/ticket.h"
#include "printer/ticket_of_record.h"

#include <iostream>
#include <string>

namespace desk {

using printer::PrintOutcome;
using printer::TicketFacts;

void printReceipt(const printer::PrinterSetting& printer, const bus::SeatChange& change,
                  const store::JournalRecord& record) {
    const TicketFacts facts =
        printer::ticketOfRecord(record, printer::stationName(), change.cancelledSale);
    const std::string job = printer::ticketJob(facts, printer.width);
    const std::string title = "boleto " + facts.number;
    for (;;) {
        const PrintOutcome outcome = printer::queueRawJob(printer.destination, title, job);
        if (outcome.queued) {
            return;
        }
        console::clrscr();
        std::cout << texts::printFailure << " (" << outcome.reason << ")" << std::endl
                  << (facts.kind == TicketFacts::sale ? texts::saleStands
                                                      : texts::cancellationStands)
                  << facts.number << std::endl
                  << std::endl
                  << texts::printAgain;
        if (console::getch() != 's') {
            return;
        }
    }
}

} // namespace desk
