#pragma once

#include "bus/ticket_type.h"
#include "store/journal_record.h"
#include "store/local_time.h"
#include "store/route_table.h"
#include "store/station_store.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace office {

// Money in cents: the journal's prices have at most two decimals, and whole cents add up
// exactly where floats would drift over a long day.
using Cents = std::int64_t;

// What one bus took at one window, or at all of them.
struct BusFigures {
    std::array<int, bus::ticketTypes.size()> sold{}; // tickets sold, in the ticket-type order
    int cancellations = 0;
    Cents taken = 0;    // sum of the sales' prices
    Cents returned = 0; // sum of the cancellations' prices

    Cents net() const { return taken - returned; }
    bool hasRecords() const;
    BusFigures& operator+=(const BusFigures& other);
};

// One row per bus of the close, in its routes' order.
using BusTable = std::vector<BusFigures>;

struct WindowFigures {
    std::string window; // "<login>@<terminal>", as the journal has it; a clerk's login alone
    BusTable buses;
};

struct [[nodiscard]] CashClose {
    std::vector<store::Route> routes;   // the buses of every table's rows, in their order
    std::vector<WindowFigures> windows; // in byte order of their names
    // Per clerk seen at more than one window, the sum of those windows, in byte order of the
    // logins: what one drawer holds. A clerk at one window has that window's table.
    std::vector<WindowFigures> clerks;
    BusTable station;                  // all windows together
    int skippedLines = 0;              // lines that could not be read, the header aside
    std::vector<std::string> journals; // the journals read, in the order they were written
    std::vector<int> skippedByJournal; // the lines skipped in each of them, in the same order
};

// Counts the figures of one day, "AAAA-MM-DD", out of its records as the store hands them, the
// last written first: the sales and cancellations of that day still in force, i.e. not voided by
// a later record of the operation "anulacion" with the same id and bus, whatever that record's
// day. A record's day is the local date of its moment, whatever offset its window wrote it with.
// A record found again when there are several journals (the day archived by a new day that was
// cut short, then archived again) counts once. A record of a bus the routes lack is one the close
// cannot read. What it keeps is the figures and the voided ids, not the records.
class CCashCloseCounter final : public store::CDayRecordReader {
public:
    explicit CCashCloseCounter(std::string_view day,
                               std::span<const store::Route> table = store::routes());

    void startDay(std::size_t journals) override;
    void startJournal(std::string_view name) override;
    void takeRecord(const store::JournalRecordView& record) override;
    void endJournal(int skippedLines) override;

    // The close of the records taken so far.
    CashClose close() const;

private:
    // What a record of the day adds to its window's figures.
    struct Movement {
        std::size_t bus;  // index in the close's routes
        std::size_t type; // index in the ticket-type table
        store::JournalOperation operation;
        Cents price;
    };

    // A record of the day met first, which an earlier copy met after it may turn out voided.
    struct FirstMet {
        std::string window;
        Movement movement;
        bool counted;
    };

    void count(std::string_view window, const Movement& movement, int times);

    std::vector<store::Route> routes;
    std::vector<std::string_view> busIds;
    std::optional<store::LocalDay> ofTheDay;
    BusTable station;
    std::map<std::string, BusTable, std::less<>> byWindow;
    // Per bus, the ids of the voids taken so far: all those later than the record at hand. A void
    // of another bus is another desk's record that happens to share an older id.
    std::vector<std::set<std::string, std::less<>>> voidedIds;
    bool copiesPossible = false;
    std::unordered_map<std::string, FirstMet> copies; // by every field of the record
    std::vector<std::string> journalNames;            // in the order they came, the last first
    std::vector<int> skippedByJournal;
    int unusable = 0; // of the journal at hand
};

// The sum of a table's rows.
BusFigures totalOf(const BusTable& table);

} // namespace office
