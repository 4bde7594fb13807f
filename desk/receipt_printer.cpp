/*
 * Hands tickets to CUPS on one worker thread and brings back those it did not take. print queues a
 * job on pending, work takes jobs in order and moves failed ones to failures, and takeFailure
 * gives these out one at a time. One mutex guards both queues and the busy and ending flags, and
 * one condition variable wakes both the worker and finish. An eventfd inside an epoll set lets the
 * caller wait for a failure and for another descriptor at once.
 */
#include "receipt_printer.h"

#include "printer/ticket_of_record.h"

#include <csignal>
#include <cstdint>
#include <pthread.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace desk {

using printer::PrintOutcome;
using printer::TicketFacts;

CReceiptPrinter::CReceiptPrinter(const printer::PrinterSetting& printerSetting)
    : setting(printerSetting), failureEvent(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)),
      wakeUps(epoll_create1(EPOLL_CLOEXEC)) {
    if (failureEvent >= 0 && wakeUps >= 0) {
        epoll_event event{};
        event.events = EPOLLIN;
        event.data.fd = failureEvent;
        epoll_ctl(wakeUps, EPOLL_CTL_ADD, failureEvent, &event);
    }
    // Every signal is the main thread's to take: its waits (a key, the folder's lock) are what a
    // signal cuts short. The thread keeps the mask it is made with.
    sigset_t all;
    sigfillset(&all);
    sigset_t before;
    pthread_sigmask(SIG_SETMASK, &all, &before);
    worker = std::thread([this] { work(); });
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

CReceiptPrinter::~CReceiptPrinter() {
    {
        const std::lock_guard<std::mutex> held(lock);
        ending = true;
    }
    changed.notify_all();
    worker.join();
    for (const int descriptor : {failureEvent, wakeUps}) {
        if (descriptor >= 0) {
            close(descriptor);
        }
    }
}

void CReceiptPrinter::print(const bus::SeatChange& change, const store::JournalRecord& record) {
    const TicketFacts facts =
        printer::ticketOfRecord(record, printer::stationName(), change.cancelledSale);
    // Built as a Failure with an empty reason, so that the worker can move it whole into failures
    // if CUPS refuses it.
    Failure job{facts.kind,
                facts.number,
                "boleto " + facts.number,
                printer::ticketJob(facts, setting.width),
                {}};
    {
        const std::lock_guard<std::mutex> held(lock);
        pending.push_back(std::move(job));
    }
    changed.notify_all();
}

int CReceiptPrinter::wakeDescriptor(int also) {
    if (wakeUps < 0) {
        return also;
    }
    // Only a change touches the epoll set: 7 followed by 9 removes 7 and adds 9, and -1 just
    // removes. A failed add leaves -1 here, so the next call tries again.
    if (also != watchedBeside) {
        if (watchedBeside >= 0) {
            epoll_ctl(wakeUps, EPOLL_CTL_DEL, watchedBeside, nullptr);
        }
        epoll_event event{};
        event.events = EPOLLIN;
        event.data.fd = also;
        watchedBeside =
            also >= 0 && epoll_ctl(wakeUps, EPOLL_CTL_ADD, also, &event) == 0 ? also : -1;
    }
    return wakeUps;
}

std::optional<CReceiptPrinter::Failure> CReceiptPrinter::takeFailure() {
    const std::lock_guard<std::mutex> held(lock);
    if (failures.empty()) {
        return std::nullopt;
    }
    Failure failure = std::move(failures.front());
    failures.pop_front();
    // One read resets the eventfd's whole count, so it waits for the last failure. After two
    // failures, the first take leaves the descriptor readable for the second.
    if (failures.empty()) {
        std::uint64_t count = 0;
        [[maybe_unused]] const ssize_t drained = read(failureEvent, &count, sizeof count);
    }
    return failure;
}

PrintOutcome CReceiptPrinter::printAgain(const Failure& failure) const {
    return printer::queueRawJob(setting.destination, failure.title, failure.job);
}

void CReceiptPrinter::finish() {
    std::unique_lock<std::mutex> held(lock);
    // An empty queue is not enough, since the job being handed over has already left it; busy
    // covers that one.
    changed.wait(held, [this] { return pending.empty() && !busy; });
}

void CReceiptPrinter::work() {
    std::unique_lock<std::mutex> held(lock);
    for (;;) {
        changed.wait(held, [this] { return ending || !pending.empty(); });
        // Ending with jobs still pending does not stop the loop, so the destructor's join waits
        // for them too.
        if (pending.empty()) {
            return;
        }
        Failure job = std::move(pending.front());
        pending.pop_front();
        busy = true;
        // The lock is released while CUPS is called, so print and takeFailure need not wait for
        // it.
        held.unlock();
        const PrintOutcome outcome = printer::queueRawJob(setting.destination, job.title, job.job);
        held.lock();
        busy = false;
        if (!outcome.queued) {
            job.reason = outcome.reason;
            failures.push_back(std::move(job));
            const std::uint64_t one = 1;
            [[maybe_unused]] const ssize_t woken = write(failureEvent, &one, sizeof one);
        }
        changed.notify_all();
    }
}

} // namespace desk
