/*
 * Turns journal text into the cash figures of one day, by window, by clerk and for the station.
 * Each record is checked and parsed into a movement, and all journals go into one list before
 * anything is counted, because a voiding further on can cancel an earlier record. A second pass
 * drops voidings, voided records and other days, and adds the rest to the tables. Bus and ticket
 * type travel as table indexes, so the figures line up with the route and ticket-type tables.
 */
#include "app/cash_close.h"

#include "app/local_time.h"

#include <algorithm>
#include <ctime>
#include <map>
#include <optional>
#include <unordered_set>
#include <utility>

namespace app {

namespace {

enum class Operation { sale, cancellation, voiding };

struct Movement {
    std::string id;
    std::time_t moment;
    std::string window;
    Operation operation;
    std::size_t bus;  // index in the route table
    std::size_t type; // index in the ticket-type table
    Cents price;
};

std::optional<Operation> operationNamed(std::string_view name) {
    if (name == saleOperation) {
        return Operation::sale;
    }
    if (name == cancellationOperation) {
        return Operation::cancellation;
    }
    if (name == voidingOperation) {
        return Operation::voiding;
    }
    return std::nullopt;
}

std::optional<std::size_t> busNamed(std::string_view name) {
    for (std::size_t index = 0; index < routeTable.size(); ++index) {
        if (name == routeTable[index].busId) {
            return index;
        }
    }
    return std::nullopt;
}

std::optional<std::size_t> typeOf(std::string_view letter) {
    // The letter must be the whole field; this also guarantees that letter[0] exists below.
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

// Empty text is refused, so an empty field cannot pass as zero.
bool allDigits(std::string_view text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// "127.5" is 12750 cents; a price with a sign, an exponent or more than two decimals is not one
// the bus file writes, and twelve whole digits keep any day's sum far from overflowing.
std::optional<Cents> centsOf(std::string_view text) {
    // Without a point, npos makes the whole text the integer part.
    const std::size_t point = text.find('.');
    const std::string_view whole = text.substr(0, point);
    const std::string_view decimals =
        point == std::string_view::npos ? std::string_view{} : text.substr(point + 1);
    // A point needs digits on both sides: ".5" fails on its empty whole part and "127." on its
    // empty decimals.
    if (!allDigits(whole) || whole.size() > 12 || decimals.size() > 2 ||
        (point != std::string_view::npos && !allDigits(decimals))) {
        return std::nullopt;
    }
    Cents cents = 0;
    for (const char digit : whole) {
        cents = cents * 10 + (digit - '0');
    }
    // Both decimal places are filled, with 0 for a missing one: "127.5" goes from 127 to 1275 and
    // then to 12750.
    for (std::size_t place = 0; place < 2; ++place) {
        cents = cents * 10 + (place < decimals.size() ? decimals[place] - '0' : 0);
    }
    return cents;
}

std::optional<Movement> movementOf(const JournalFields& fields) {
    const std::optional<Operation> operationRead = operationNamed(fields[operationColumn]);
    const std::optional<std::size_t> busRead = busNamed(fields[busColumn]);
    const std::optional<std::size_t> typeRead = typeOf(fields[typeColumn]);
    const std::optional<Cents> priceRead = centsOf(fields[priceColumn]);
    const std::optional<std::time_t> momentRead = momentOf(fields[dateColumn]);
    // One bad column discards the whole record, and the optionals are read only after this test.
    // The seat must be digits but is not kept, since no figure uses it.
    if (fields[idColumn].empty() || !momentRead || fields[windowColumn].empty() || !operationRead ||
        !busRead || !allDigits(fields[seatColumn]) || !typeRead || !priceRead) {
        return std::nullopt;
    }
    return Movement{fields[idColumn], *momentRead, fields[windowColumn], *operationRead, *busRead,
                    *typeRead,        *priceRead};
}

// A record the same in every column, in two journals, is one record copied.
std::string identityOf(const JournalFields& record) {
    // Each field carries its length, so shifted text cannot look equal: "ab" and "c" give
    // "2:ab1:c", while "a" and "bc" give "1:a2:bc".
    std::string identity;
    for (const std::string& field : record) {
        identity += std::to_string(field.size()) + ':' + field;
    }
    return identity;
}

// The login of a window "<login>@<terminal>": a login may hold an '@', a terminal does not.
std::string loginOf(const std::string& window) {
    // Cutting at the last '@' turns "ana@norte@caja1" into "ana@norte"; without one, npos leaves
    // the name whole.
    return window.substr(0, window.rfind('@'));
}

void count(BusFigures& figures, const Movement& movement) {
    // Whatever is not a sale lands in the refund branch, so voidings must be filtered out before
    // the call, as cashCloseOf does.
    if (movement.operation == Operation::sale) {
        ++figures.sold[movement.type];
        figures.taken += movement.price;
    } else {
        ++figures.cancellations;
        figures.returned += movement.price;
    }
}

} // namespace

bool BusFigures::hasRecords() const {
    // Judged by counts rather than money, so a record with price 0 still makes a row.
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

CashClose cashCloseOf(const std::vector<JournalText>& journals, std::string_view day) {
    CashClose close;
    std::vector<Movement> movements;
    std::unordered_set<std::string> seen;
    // Where the last voiding of each id on each bus stands: a record is voided only by one after
    // it, and one of another bus is another desk's record that happens to share an older id.
    std::map<std::pair<std::string, std::size_t>, std::size_t> lastVoiding;
    // Copies come only from one journal into another.
    const bool copiesPossible = journals.size() > 1;
    for (const JournalText& journal : journals) {
        int unusable = 0;
        const int unreadable =
            readJournalRecords(journal.text, journal.witness, [&](JournalFields& record) {
                std::optional<Movement> movement = movementOf(record);
                if (!movement) {
                    ++unusable;
                    return;
                }
                if (copiesPossible && !seen.insert(identityOf(record)).second) {
                    return;
                }
                if (movement->operation == Operation::voiding) {
                    // The size before the push is the index this record is about to take. A later
                    // voiding of the same id and bus overwrites it.
                    lastVoiding[{movement->id, movement->bus}] = movements.size();
                }
                movements.push_back(std::move(*movement));
            });
        close.skippedByJournal.push_back(unreadable + unusable);
        close.skippedLines += unreadable + unusable;
    }
    // A day that cannot be read leaves this empty, and the loop below then counts nothing.
    const std::optional<LocalDay> ofTheDay = localDayOf(day);
    std::map<std::string, BusTable> byWindow;
    for (std::size_t at = 0; at < movements.size(); ++at) {
        const Movement& movement = movements[at];
        const auto voiding = lastVoiding.find({movement.id, movement.bus});
        // With a sale at 3, its voiding at 5 and the id used again at 7, the first is dropped
        // because 5 > 3 and the last counts. The voiding's own date plays no part.
        if (movement.operation == Operation::voiding || !ofTheDay ||
            !ofTheDay->holds(movement.moment) ||
            (voiding != lastVoiding.end() && voiding->second > at)) {
            continue;
        }
        count(byWindow[movement.window][movement.bus], movement);
        count(close.station[movement.bus], movement);
    }
    std::map<std::string, std::vector<const BusTable*>> byClerk;
    for (auto& [name, buses] : byWindow) {
        close.windows.push_back({name, buses});
        // The pointers stay valid because byWindow no longer changes and map elements do not move.
        byClerk[loginOf(name)].push_back(&buses);
    }
    for (const auto& [login, tables] : byClerk) {
        // With a single window, the clerk's sum would only repeat that window's table.
        if (tables.size() < 2) {
            continue;
        }
        WindowFigures clerk{login, {}};
        for (const BusTable* table : tables) {
            for (std::size_t index = 0; index < table->size(); ++index) {
                clerk.buses[index] += (*table)[index];
            }
        }
        close.clerks.push_back(std::move(clerk));
    }
    return close;
}

CashClose cashCloseOf(std::string_view journal, std::string_view day,
                      const BusFileWitness& witness) {
    return cashCloseOf({{journal, witness}}, day);
}

} // namespace app
