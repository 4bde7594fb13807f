/*
 * Adds up one day's sales and cancellations from journal records, by window and bus and for the
 * whole station. The calls go startDay, then startJournal, takeRecord for each record and
 * endJournal for every journal, and finally close. Records must come latest first, because a void
 * has to be known before the record it takes back. An index into the routes ties together the bus
 * names, the voided ids and the rows of every table.
 */
#include "office/cash_close.h"

#include "bus/money.h"
#include "store/local_time.h"

#include <algorithm>
#include <ctime>
#include <map>
#include <optional>
#include <utility>

namespace office {

using store::JournalOperation;
using store::JournalRecordView;
using store::localDayOf;
using store::momentOf;
using store::Route;

namespace {

std::optional<std::size_t> busNamed(std::span<const std::string_view> busIds,
                                    std::string_view name) {
    for (std::size_t index = 0; index < busIds.size(); ++index) {
        if (name == busIds[index]) {
            return index;
        }
    }
    return std::nullopt;
}

// The index into bus::ticketTypes is also the index into the sold counts of BusFigures.
std::optional<std::size_t> typeOf(std::string_view letter) {
    if (letter.size() != 1) {
        return std::nullopt;
    }
    for (std::size_t index = 0; index < bus::ticketTypes.size(); ++index) {
        if (letter[0] == bus::ticketTypes[index].letter) {
            return index;
        }
    }
    return std::nullopt;
}

bool allDigits(std::string_view text) {
    // Without the first test an empty text would pass, since all_of holds for no characters.
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A record field by field, each field's length before it, so that no two records share one.
std::string identityOf(const JournalRecordView& record) {
    // Without the lengths, the fields "1", "23" and "12", "3" would both join to "123"; with them
    // they read "1:12:23" and "2:121:3".
    std::string identity;
    for (const std::string_view field :
         {record.id, record.moment, record.window, record.bus, record.seat, record.type,
          record.price, record.passenger}) {
        identity += std::to_string(field.size()) + ':';
        identity += field;
    }
    return identity + std::to_string(static_cast<int>(record.operation));
}

// The login of a window "<login>@<terminal>": a login may hold an '@', a terminal does not.
std::string loginOf(const std::string& window) {
    // The last '@' divides, so "ana@norte@tty1" gives "ana@norte". A window without any '@' is
    // taken whole as the login.
    return window.substr(0, window.rfind('@'));
}

} // namespace

bool BusFigures::hasRecords() const {
    // Goes by counts and not by money, so a ticket priced at zero would still be a record.
    return cancellations > 0 || std::any_of(sold.begin(), sold.end(), [](int n) { return n > 0; });
}

BusFigures& BusFigures::operator+=(const BusFigures& other) {
    for (std::size_t index = 0; index < sold.size(); ++index) {
        sold[index] += other.sold[index];
    }
    cancellations += other.cancellations;
    taken += other.taken;
    returned += other.returned;
    return *this;
}

BusFigures totalOf(const BusTable& table) {
    BusFigures total;
    for (const BusFigures& row : table) {
        total += row;
    }
    return total;
}

CCashCloseCounter::CCashCloseCounter(std::string_view day, std::span<const Route> closeRoutes)
    : routes(closeRoutes.begin(), closeRoutes.end()), ofTheDay(localDayOf(day)),
      station(closeRoutes.size()), voidedIds(closeRoutes.size()) {
    // Filled from the member copy in route order, so the index busNamed finds also picks the row
    // in station and the set in voidedIds.
    for (const Route& route : routes) {
        busIds.emplace_back(route.busId);
    }
}

void CCashCloseCounter::startDay(std::size_t journals) {
    // Copies come only from one journal into another.
    copiesPossible = journals > 1;
}

void CCashCloseCounter::startJournal(std::string_view name) {
    journalNames.emplace_back(name);
    // Counts the rejected records of one journal only; endJournal adds it to the lines the reader
    // had already skipped.
    unusable = 0;
}

void CCashCloseCounter::endJournal(int skippedLines) {
    skippedByJournal.push_back(skippedLines + unusable);
}

void CCashCloseCounter::takeRecord(const JournalRecordView& record) {
    const std::optional<std::size_t> bus = busNamed(busIds, record.bus);
    const std::optional<std::size_t> type = typeOf(record.type);
    // A price with a sign, an exponent or more than two decimals is not one the desk writes.
    const std::optional<bus::CMoney> price = bus::CMoney::fromText(record.price);
    const std::optional<std::time_t> moment = momentOf(record.moment);
    // Tested before the day and the operation, so an unusable record counts as skipped whatever
    // its date, and a void with a bad field voids nothing.
    if (record.id.empty() || !moment || record.window.empty() || !bus || !allDigits(record.seat) ||
        !type || !price) {
        ++unusable;
        return;
    }
    // One set for each bus, so a void does not touch a record with the same id on another bus.
    std::set<std::string, std::less<>>& voided = voidedIds[*bus];
    // Stands before the day test, so that a void made on another day still takes back a record of
    // this one.
    if (record.operation == JournalOperation::voiding) {
        voided.emplace(record.id);
        return;
    }
    // When the day could not be read, no record counts, though voids and unusable records are
    // still noted.
    if (!ofTheDay || !ofTheDay->holds(*moment)) {
        return;
    }
    const bool inForce = voided.empty() || voided.find(record.id) == voided.end();
    const Movement movement{*bus, *type, record.operation, price->cents()};
    // With a single journal there is nothing to compare, and the map of identities is not built
    // up.
    if (!copiesPossible) {
        if (inForce) {
            count(record.window, movement, 1);
        }
        return;
    }
    // The copy written first is the one that counts, and it comes last: every void of a later
    // copy is a void after it too, so it is in force only when every copy is.
    const auto [copy, first] = copies.try_emplace(identityOf(record));
    FirstMet& met = copy->second;
    if (first) {
        // The window name is copied because the record holds only a view, and a later copy may
        // need it to undo the count.
        met = {std::string(record.window), movement, inForce};
        if (inForce) {
            count(record.window, movement, 1);
        }
    } else if (met.counted && !inForce) {
        // Takes back exactly what was added: a sale of 11250 cents counted once lowers sold by 1
        // and taken by 11250. Clearing counted keeps a third copy from doing it again.
        count(met.window, met.movement, -1);
        met.counted = false;
    }
}

void CCashCloseCounter::count(std::string_view windowName, const Movement& movement, int times) {
    auto window = byWindow.find(windowName);
    if (window == byWindow.end()) {
        // A window's table has a row for each route from the start, so indexing by bus is valid at
        // once.
        window = byWindow.emplace(std::string(windowName), BusTable(routes.size())).first;
    }
    // Window and station rows change together, which keeps the station equal to the sum of the
    // windows.
    for (BusFigures* figures : {&window->second[movement.bus], &station[movement.bus]}) {
        if (movement.operation == JournalOperation::sale) {
            figures->sold[movement.type] += times;
            figures->taken += times * movement.price;
        } else {
            figures->cancellations += times;
            figures->returned += times * movement.price;
        }
    }
}

CashClose CCashCloseCounter::close() const {
    CashClose close;
    close.routes = routes;
    close.station = station;
    // Names and skipped counts are both turned round from the order of reading, so they still
    // match index by index.
    close.journals.assign(journalNames.rbegin(), journalNames.rend());
    close.skippedByJournal.assign(skippedByJournal.rbegin(), skippedByJournal.rend());
    for (const int skipped : skippedByJournal) {
        close.skippedLines += skipped;
    }
    const BusTable noFigures(routes.size());
    std::map<std::string, std::vector<const BusTable*>> byClerk;
    for (const auto& [name, buses] : byWindow) {
        // A window whose only records were copies found voided after all has none.
        if (!totalOf(buses).hasRecords()) {
            continue;
        }
        close.windows.push_back({name, buses});
        // The pointers lead into byWindow, which close does not change, so they hold until the
        // clerks are added up.
        byClerk[loginOf(name)].push_back(&buses);
    }
    for (const auto& [login, tables] : byClerk) {
        // A clerk with one window would only repeat that window's figures; "ana@t1" and "ana@t2"
        // together give one row for "ana".
        if (tables.size() < 2) {
            continue;
        }
        WindowFigures clerk{login, noFigures};
        for (const BusTable* table : tables) {
            for (std::size_t index = 0; index < table->size(); ++index) {
                clerk.buses[index] += (*table)[index];
            }
        }
        close.clerks.push_back(std::move(clerk));
    }
    return close;
}

} // namespace office
