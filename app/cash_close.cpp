#include "app/cash_close.h"

#include "app/csv_reader.h"

#include <algorithm>
#include <array>
#include <map>
#include <optional>
#include <unordered_map>
#include <utility>

namespace app {

namespace {

enum Column { id, date, window, operation, busColumn, seat, type, price, passenger, columnCount };

constexpr std::array<std::string_view, columnCount> header{
    "id", "fecha", "ventanilla", "operacion", "camion", "asiento", "tipo", "precio", "pasajero"};

enum class Operation { sale, cancellation, voiding };

struct Movement {
    std::string id;
    std::string day;
    std::string window;
    Operation operation;
    std::size_t bus;  // index in the route table
    std::size_t type; // index in the ticket-type table
    Cents price;
};

std::optional<Operation> operationNamed(std::string_view name) {
    if (name == "venta") {
        return Operation::sale;
    }
    if (name == "cancelacion") {
        return Operation::cancellation;
    }
    if (name == "anulacion") {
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

bool isHeader(const CsvRecord& record) {
    return record.wellFormed &&
           std::equal(record.fields.begin(), record.fields.end(), header.begin(), header.end());
}

std::optional<Movement> movementOf(const CsvRecord& record) {
    if (!record.wellFormed || record.fields.size() != columnCount) {
        return std::nullopt;
    }
    const std::vector<std::string>& fields = record.fields;
    const std::optional<Operation> operationRead = operationNamed(fields[operation]);
    const std::optional<std::size_t> busRead = busNamed(fields[busColumn]);
    const std::optional<std::size_t> typeRead = typeOf(fields[type]);
    const std::optional<Cents> priceRead = centsOf(fields[price]);
    if (fields[id].empty() || fields[date].size() < 10 || fields[window].empty() ||
        !operationRead || !busRead || !allDigits(fields[seat]) || !typeRead || !priceRead) {
        return std::nullopt;
    }
    return Movement{
        fields[id], fields[date].substr(0, 10), fields[window], *operationRead, *busRead, *typeRead,
        *priceRead};
}

void count(BusFigures& figures, const Movement& movement) {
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

CashClose cashCloseOf(std::string_view journal, std::string_view day) {
    CashClose close;
    std::vector<Movement> movements;
    // Where the last voiding of each id stands: a record is voided only by one after it.
    std::unordered_map<std::string, std::size_t> lastVoiding;
    CCsvReader reader(journal);
    bool first = true;
    while (const std::optional<CsvRecord> record = reader.next()) {
        if (std::exchange(first, false) && isHeader(*record)) {
            continue;
        }
        std::optional<Movement> movement = movementOf(*record);
        if (!movement) {
            ++close.skippedLines;
            continue;
        }
        if (movement->operation == Operation::voiding) {
            lastVoiding[movement->id] = movements.size();
        }
        movements.push_back(std::move(*movement));
    }
    std::map<std::string, BusTable> byWindow;
    for (std::size_t at = 0; at < movements.size(); ++at) {
        const Movement& movement = movements[at];
        const auto voiding = lastVoiding.find(movement.id);
        if (movement.operation == Operation::voiding || movement.day != day ||
            (voiding != lastVoiding.end() && voiding->second > at)) {
            continue;
        }
        count(byWindow[movement.window][movement.bus], movement);
        count(close.station[movement.bus], movement);
    }
    for (auto& [name, buses] : byWindow) {
        close.windows.push_back({name, buses});
    }
    return close;
}

} // namespace app
