#pragma once

#include "bus/seat_change.h"
#include "printer/print_queue.h"
#include "printer/printer_setting.h"
#include "printer/ticket.h"
#include "store/journal_record.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace desk {

// The desk's printer: each ticket is handed to CUPS on a thread of its own, so the route screen
// after a sale never waits for CUPS. A job CUPS did not take comes back as a failure, and a
// descriptor wakes the bus screens to tell the clerk.
class CReceiptPrinter {
public:
    // A ticket or slip CUPS did not take.
    struct Failure {
        printer::TicketFacts::Kind kind;
        std::string number;
        std::string title;
        std::string job;
        std::string reason;
    };

    explicit CReceiptPrinter(const printer::PrinterSetting& setting);
    // Waits for the jobs still queued, as finish does.
    ~CReceiptPrinter();
    CReceiptPrinter(const CReceiptPrinter&) = delete;
    CReceiptPrinter& operator=(const CReceiptPrinter&) = delete;

    // The ticket of a sale, or the slip of a cancellation, the store made with that record.
    void print(const bus::SeatChange& change, const store::JournalRecord& record);
    // Readable when a failure waits, or when also (another descriptor, -1 for none) is readable.
    [[nodiscard]] int wakeDescriptor(int also);
    [[nodiscard]] std::optional<Failure> takeFailure();
    // The job of a failure tried again, here and now.
    [[nodiscard]] printer::PrintOutcome printAgain(const Failure& failure) const;
    // Waits until every job queued was handed to CUPS or came back a failure.
    void finish();

private:
    void work();

    printer::PrinterSetting setting;
    int failureEvent = -1;
    int wakeUps = -1;
    int watchedBeside = -1;
    std::mutex lock;
    std::condition_variable changed;
    std::deque<Failure> pending;
    std::deque<Failure> failures;
    bool busy = false;
    bool ending = false;
    std::thread worker;
};

} // namespace desk
