/*
 * Prints a sale again from the journal, given its id. The id gives the first day to look at; from
 * there the days are read one by one up to today, until the finder holds the record. A sale that
 * is missing, voided or cancelled is refused with a reason, and anything else is marked as a
 * reprint and queued.
 */
#include "encoding/printable.h"
#include "printer/print_queue.h"
#include "printer/ticket.h"
#include "printer/ticket_of_record.h"
#include "printing_commands.h"
#include "store/local_time.h"

#include <charconv>
#include <ctime>
#include <functional>
#include <optional>
#include <ostream>
#include <set>
#include <string>

namespace app {

using store::CDayRecordReader;
using store::JournalOperation;
using store::JournalRecord;
using store::JournalRecordView;

namespace {

// The days a record can fall on are bounded: a desk runs on past midnight, but not for ever.
constexpr int longestRunInDays = 400;

// Looks for one id among the records of a day, as the store hands them, later ones first: every
// void comes before the record it undoes, and a cancellation of a seat before every sale of it
// that it, or a cancellation before it, undid.
class CRecordFinder : public CDayRecordReader {
public:
    explicit CRecordFinder(std::string wantedId) : wanted(std::move(wantedId)) {}

    void startDay(std::size_t) override {}
    void startJournal(std::string_view) override {}
    void endJournal(int) override {}
    // Relies on getting later records first. Take sale A of a seat, its cancellation, then sale B
    // of the same seat: looking for B, the cancellation has not been seen yet, so B stands;
    // looking for A, it has, so A is cancelled.
    void takeRecord(const JournalRecordView& record) override {
        if (found) {
            return;
        }
        const std::string seat = std::string(record.bus) + ' ' + std::string(record.seat);
        if (record.operation == JournalOperation::voiding) {
            voidedIds.emplace(record.id);
            return;
        }
        // Leaving here also keeps a voided cancellation out of cancelledSeats, so the sale it was
        // to undo still stands.
        if (voidedIds.contains(std::string(record.id))) {
            voided = voided || record.id == wanted;
            return;
        }
        if (record.id != wanted) {
            if (record.operation == JournalOperation::cancellation) {
                cancelledSeats.insert(seat);
            }
            return;
        }
        cancelled = cancelledSeats.contains(seat);
        // Copied out of the views into strings, as the record is used after the reading is over.
        found = JournalRecord{
            std::string(record.id),   std::string(record.moment), std::string(record.window),
            record.operation,         std::string(record.bus),    std::string(record.seat),
            std::string(record.type), std::string(record.price),  std::string(record.passenger)};
    }

    std::optional<JournalRecord> found;
    bool voided = false;
    bool cancelled = false;

private:
    std::string wanted;
    std::set<std::string, std::less<>> voidedIds;
    std::set<std::string> cancelledSeats;
};

// An id starts with the second its desk started, so its record falls on that day or later.
std::optional<std::string> firstDayOf(const std::string& id) {
    long long started = 0;
    const char* const end = id.data() + id.size();
    const auto [stop, error] = std::from_chars(id.data(), end, started);
    // An id such as 1000-7 gives second 1000. An id with no number in front, no dash right after
    // it, or a second still to come gives no day. The test for the end comes before *stop is read.
    if (error != std::errc{} || stop == end || *stop != '-' || started < 0 ||
        started > std::time(nullptr)) {
        return std::nullopt;
    }
    return store::localDateTime(static_cast<std::time_t>(started)).substr(0, 10);
}

std::optional<std::string> dayAfter(const std::string& day) {
    const std::optional<store::LocalDay> local = store::localDayOf(day);
    if (!local) {
        return std::nullopt;
    }
    // Takes the next date from where the day ends; adding 86,400 seconds could miss it when the
    // clocks change.
    return store::localDateTime(local->end).substr(0, 10);
}

} // namespace

int reprintTicket(store::CStationStore& store, const std::string& id,
                  const printer::PrinterSetting& printer, std::ostream& err) {
    CRecordFinder finder(id);
    const std::string today = store::localDateToday();
    // An id that gives no day is looked for in today's records alone.
    std::optional<std::string> day = firstDayOf(id).value_or(today);
    for (int days = 0; day && !finder.found && days < longestRunInDays; ++days) {
        if (const store::FileProblem problem = store.readRecordsOfDay(*day, finder)) {
            err << "taquilla: --reimprimir: no se pudo leer " << problem.about << ": "
                << store::reasonText(problem) << std::endl;
            return 1;
        }
        // Dates written year first compare as text in calendar order. Today is the last day read.
        day = *day < today ? dayAfter(*day) : std::nullopt;
    }
    // For messages only; the search uses the id as given.
    const std::string shownId = encoding::printableAscii(id);
    if (!finder.found || finder.voided) {
        err << "taquilla: --reimprimir: no hay venta con el numero " << shownId << std::endl;
        return 1;
    }
    // Comes before the test for cancelled, so the id of a cancellation gets its own message.
    if (finder.found->operation != JournalOperation::sale) {
        err << "taquilla: --reimprimir: el numero " << shownId
            << " es una cancelacion, no una venta" << std::endl;
        return 1;
    }
    if (finder.cancelled) {
        err << "taquilla: --reimprimir: el boleto " << shownId << " fue cancelado" << std::endl;
        return 1;
    }
    printer::TicketFacts facts = printer::ticketOfRecord(*finder.found, printer::stationName());
    // Set before ticketJob builds the job from these facts.
    facts.reprint = true;
    const printer::PrintOutcome outcome = printer::queueRawJob(
        printer.destination, "boleto " + facts.number, printer::ticketJob(facts, printer.width));
    if (!outcome.queued) {
        err << "taquilla: no se pudo imprimir el boleto (" << outcome.reason << ")" << std::endl;
        return 1;
    }
    return 0;
}

} // namespace app
