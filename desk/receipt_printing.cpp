/*
 * Works through the failed prints that the printer has kept, one at a time. Each is taken from the
 * printer and shown with its reason, then tried again for as long as the clerk presses 's' and the
 * new attempt is not queued. Any other key gives that print up and moves on to the next; neither
 * answer alters the sale or cancellation behind it.
 */
#include "receipt_printing.h"

#include "console/console.h"
#include "desk/screen_texts.h"
#include "printer/print_queue.h"
#include "printer/ticket.h"
#include "receipt_printer.h"

#include <iostream>
#include <optional>

namespace desk {

using printer::PrintOutcome;
using printer::TicketFacts;

namespace {

// Answers whether the clerk asked to try again.
bool showFailure(const CReceiptPrinter::Failure& failure, const std::string& reason) {
    console::clrscr();
    std::cout << texts::printFailure << " (" << reason << ")" << std::endl
              << (failure.kind == TicketFacts::sale ? texts::saleStands : texts::cancellationStands)
              << failure.number << std::endl
              << std::endl
              << texts::printAgain;
    return console::getch() == 's';
}

} // namespace

bool tellPrintFailures(CReceiptPrinter& printer) {
    bool shown = false;
    while (const std::optional<CReceiptPrinter::Failure> failure = printer.takeFailure()) {
        shown = true;
        // A copy, because each failed retry replaces it: the next screen tells why the latest
        // attempt failed, not the first one.
        std::string reason = failure->reason;
        while (showFailure(*failure, reason)) {
            const PrintOutcome outcome = printer.printAgain(*failure);
            if (outcome.queued) {
                break;
            }
            reason = outcome.reason;
        }
    }
    return shown;
}

} // namespace desk
