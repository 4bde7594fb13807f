#include "office/cash_close.h"

#include "store/local_time.h"

#include <algorithm>
#include <ctime>
#include <map>
#include <optional>
#include <unordered_set>
#include <utility>

namespace office {

using store::JournalOperation;
using store::JournalRecord;
using store::LocalDay;
using store::localDayOf;
using store::momentOf;
using store::RecordedJournal;
using store::Route;

namespace {

struct Movement {
    std::string id;
    std::time_t moment;
    std::string window;
    JournalOperation operation;
    std::size_t bus;  // index in the close's routes
    std::size_t type; // index in the ticket-type table
    Cents price;
};

std::optional<std::size_t> busNamed(std::span<const Route> routes, std::string_view name) {
    for (std::size_t index = 0; index < routes.size(); ++index) {
        if (name == routes[index].busId) {
            return index;
        }
    }
    return std::nullopt;
}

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
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// "127.5" is 12750 cents; a price with a sign, an exponent or more than two decimals is not one
// the bus file writes, and twelve whole digits keep any day's sum far from overflowing.
std::optional<Cents> centsOf(std::string_view text) {
    const std::size_t point = text.find('.');
    const std::string_view whole = text.substr(0, point);
    const std::string_view decimals =
        point == std::string_view::npos ? std::string_view{} : text.substr(point + 1);
    if (!allDigits(whole) || whole.size() > 12 || decimals.size() > 2 ||
        (point != std::string_view::npos && !allDigits(decimals))) {
        return std::nullopt;
    }
    Cents cents = 0;
    for (const char digit : whole) {
        cents = cents * 10 + (digit - '0');
    }
    for (std::size_t place = 0; place < 2; ++place) {
        cents = cents * 10 + (place < decimals.size() ? decimals[place] - '0' : 0);
    }
    return cents;
}

std::optional<Movement> movementOf(std::span<const Route> routes, const JournalRecord& record) {
    const std::optional<std::size_t> busRead = busNamed(routes, record.bus);
    const std::optional<std::size_t> typeRead = typeOf(record.type);
    const std::optional<Cents> priceRead = centsOf(record.price);
    const std::optional<std::time_t> momentRead = momentOf(record.moment);
    if (record.id.empty() || !momentRead || record.window.empty() || !busRead ||
        !allDigits(record.seat) || !typeRead || !priceRead) {
        return std::nullopt;
    }
    return Movement{record.id, *momentRead, record.window, record.operation,
                    *busRead,  *typeRead,   *priceRead};
}

// A record the same in every field, in two journals, is one record copied.
std::string identityOf(const JournalRecord& record) {
    std::string identity;
    for (const std::string* field :
         {&record.id, &record.moment, &record.window, &record.bus, &record.seat, &record.type,
          &record.price, &record.passenger}) {
        identity += std::to_string(field->size()) + ':' + *field;
    }
    return identity + std::to_string(static_cast<int>(record.operation));
}

// The login of a window "<login>@<terminal>": a login may hold an '@', a terminal does not.
std::string loginOf(const std::string& window) {
    return window.substr(0, window.rfind('@'));
}

void count(BusFigures& figures, const Movement& movement) {
    if (movement.operation == JournalOperation::sale) {
        ++figures.sold[movement.type];
        figures.taken += movement.price;
    } else {
        ++figures.cancellations;
        figures.returned += movement.price;
    }
}

} // namespace

bool BusFigures::hasRecords() const {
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

CashClose cashCloseOf(const std::vector<RecordedJournal>& journals, std::string_view day,
                      std::span<const Route> routes) {
    CashClose close;
    close.routes.assign(routes.begin(), routes.end());
    close.station.resize(routes.size());
    const BusTable noFigures(routes.size());
    std::vector<Movement> movements;
    std::unordered_set<std::string> seen;
    // Where the last voiding of each id on each bus stands: a record is voided only by one after
    // it, and one of another bus is another desk's record that happens to share an older id.
    std::map<std::pair<std::string, std::size_t>, std::size_t> lastVoiding;
    // Copies come only from one journal into another.
    const bool copiesPossible = journals.size() > 1;
    for (const RecordedJournal& journal : journals) {
        int unusable = 0;
        for (const JournalRecord& record : journal.records) {
            std::optional<Movement> movement = movementOf(routes, record);
            if (!movement) {
                ++unusable;
                continue;
            }
            if (copiesPossible && !seen.insert(identityOf(record)).second) {
                continue;
            }
            if (movement->operation == JournalOperation::voiding) {
                lastVoiding[{movement->id, movement->bus}] = movements.size();
            }
            movements.push_back(std::move(*movement));
        }
        close.skippedByJournal.push_back(journal.skippedLines + unusable);
        close.skippedLines += journal.skippedLines + unusable;
    }
    const std::optional<LocalDay> ofTheDay = localDayOf(day);
    std::map<std::string, BusTable> byWindow;
    for (std::size_t at = 0; at < movements.size(); ++at) {
        const Movement& movement = movements[at];
        const auto voiding = lastVoiding.find({movement.id, movement.bus});
        if (movement.operation == JournalOperation::voiding || !ofTheDay ||
            !ofTheDay->holds(movement.moment) ||
            (voiding != lastVoiding.end() && voiding->second > at)) {
            continue;
        }
        count(byWindow.try_emplace(movement.window, noFigures).first->second[movement.bus],
              movement);
        count(close.station[movement.bus], movement);
    }
    std::map<std::string, std::vector<const BusTable*>> byClerk;
    for (auto& [name, buses] : byWindow) {
        close.windows.push_back({name, buses});
        byClerk[loginOf(name)].push_back(&buses);
    }
    for (const auto& [login, tables] : byClerk) {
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
