/*
 * Makes the folders the benchmarks work in, from empty scratch directories and buses with every
 * seat free to a whole day of trade. The day is played out in memory: random seats are sold or
 * cancelled within the ticket quotas, and each operation goes to the journal as it happens. The
 * bus files are written at the end from the seats left standing, so they agree with the journal.
 */
#include "day_folder.h"

#include "bus/ticket_type.h"
#include "bus_file_samples.h"
#include "desk_test_fixture.h"
#include "store/route_table.h"

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>

namespace bench {

namespace {

// A ticket window as the journal names it. Its sequence rises by one per operation, and the
// prefixes differ, so no two operations share an id.
struct Window {
    const char* name;
    const char* idPrefix;
    long sequence;
};

struct Ticket {
    int type = -1; // index in the ticket-type table; -1 for a free seat
    std::string passenger;
};

// One in this many sales is voided at once, as a failed save leaves it.
constexpr int voidedOneIn = 400;
// The records spread from 06:00 to 17:59 at -06:00: 12:00 to 23:59 UTC, the same date in both.
constexpr long firstSecond = 6 * 3600;
constexpr long daySeconds = 12 * 3600;

// Spreads the records evenly over the day, multiplying before dividing to keep the fraction:
// record 250 of 1000 gives 250 * 43200 / 1000 = 10800 s after 06:00, so 09:00:00. The last record
// stays short of 18:00.
std::string momentAt(long record, long records) {
    const long second = firstSecond + (records > 0 ? record * daySeconds / records : 0);
    const auto twoDigits = [](long value) {
        return std::string(1, static_cast<char>('0' + value / 10)) +
               static_cast<char>('0' + value % 10);
    };
    return std::string(benchDay) + 'T' + twoDigits(second / 3600) + ':' +
           twoDigits(second / 60 % 60) + ':' + twoDigits(second % 60) + "-06:00";
}

} // namespace

DayFolder writeDayFolder(const std::string& folder, long records, unsigned seed) {
    std::array<Window, 4> windows{{
        {"ana@pts/3", "1766420000-4242-9f3a61c2e07b5d18-", 0},
        {"luis@pts/4", "1766420100-4300-0c5be1f2a7d39e64-", 0},
        {"marta@pts/5", "1766420200-4411-5d2e8a90b1c4f736-", 0},
        {"jose@pts/6", "1766420300-4522-e1a7c03f9b64d285-", 0},
    }};
    std::array<std::vector<Ticket>, 5> buses;
    std::array<std::array<int, 5>, 5> soldOfType{};
    for (std::size_t bus = 0; bus < buses.size(); ++bus) {
        buses[bus].resize(static_cast<std::size_t>(store::routes()[bus].capacity));
    }
    // One generator serves every choice, so the order of the draws is part of the result: an added
    // or moved draw changes the day a given seed makes.
    std::mt19937 random(seed);
    const auto draw = [&](int low, int high) {
        return std::uniform_int_distribution<int>(low, high)(random);
    };

    std::ofstream journal(folder + "/movimientos.csv", std::ios::binary | std::ios::trunc);
    journal << "id,fecha,ventanilla,operacion,camion,asiento,tipo,precio,pasajero\r\n";
    long passengers = 0;
    // The count advances inside the line lambda, once per journal line, because a voided sale
    // writes two.
    for (long written = 0; written < records;) {
        const auto bus = static_cast<std::size_t>(draw(0, 4));
        const store::Route& route = store::routes()[bus];
        const int seat = draw(1, route.capacity);
        Window& window = windows[static_cast<std::size_t>(draw(0, 3))];
        Ticket& ticket = buses[bus][static_cast<std::size_t>(seat - 1)];
        // The seat's state picks the operation: a free seat is sold, a sold one cancelled with the
        // type and passenger it was sold under.
        const bool sale = ticket.type < 0;
        if (sale) {
            std::vector<int> types;
            for (int type = 0; type < 5; ++type) {
                const auto quota = bus::quotaOf(route.quotas, bus::ticketTypes[type]);
                // A type without a quota is limited by the capacity, which it cannot reach while
                // this seat is free, so it always stays on offer.
                if (soldOfType[bus][type] < quota.value_or(route.capacity)) {
                    types.push_back(type);
                }
            }
            ticket.type = types[static_cast<std::size_t>(draw(0, int(types.size()) - 1))];
            ticket.passenger = "Pasajero" + std::to_string(++passengers);
        }
        // Copied before the ticket is reset below, since the journal line and the count still need
        // the type.
        const auto type = static_cast<std::size_t>(ticket.type);
        // Made once per operation, so a sale and its voiding carry the same id, while a later
        // cancellation gets a new one.
        const std::string id = window.idPrefix + std::to_string(++window.sequence);
        const auto line = [&](const char* operation) {
            journal << id << ',' << momentAt(written++, records) << ',' << window.name << ','
                    << operation << ',' << route.busId << ',' << seat << ','
                    << bus::ticketTypes[type].letter << ',' << routePrices[bus].paidTexts[type]
                    << ',' << ticket.passenger << "\r\n";
        };
        line(sale ? "venta" : "cancelacion");
        // The voiding needs room for a second line; a sale that takes the last record stands.
        if (sale && written < records && draw(1, voidedOneIn) == 1) {
            line("anulacion");
            ticket.type = -1;
            // Skips the count below, which never included this sale.
            continue;
        }
        soldOfType[bus][type] += sale ? 1 : -1;
        if (!sale) {
            ticket.type = -1;
        }
    }
    // Closing flushes what is still buffered, so the check after it also catches a write that
    // fails only then.
    journal.close();
    if (!journal) {
        throw std::runtime_error("the journal could not be written in " + folder);
    }

    DayFolder made;
    for (std::size_t bus = 0; bus < buses.size(); ++bus) {
        std::vector<harness::BusFileSeat> sold;
        for (std::size_t at = 0; at < buses[bus].size(); ++at) {
            const Ticket& ticket = buses[bus][at];
            const int number = static_cast<int>(at) + 1;
            if (ticket.type >= 0) {
                const auto type = static_cast<std::size_t>(ticket.type);
                sold.push_back({number, bus::ticketTypes[type].letter,
                                routePrices[bus].paidTexts[type], 1, ticket.passenger});
            } else if (bus == 0) {
                // Seat numbers of the first bus only, in ascending order.
                made.freeSeatsOfBus1.push_back(number);
            }
        }
        std::ofstream(folder + "/" + harness::busFileName(static_cast<int>(bus) + 1),
                      std::ios::binary | std::ios::trunc)
            << harness::busFileText(store::routes()[bus].capacity, sold);
    }
    return made;
}

void writeFreeBusFiles(const std::string& folder) {
    for (int bus = 1; bus <= 5; ++bus) {
        std::ofstream(folder + "/" + harness::busFileName(bus), std::ios::binary | std::ios::trunc)
            << harness::busFileText(harness::busCapacities[bus - 1]);
    }
}

std::string makeScratchFolder(const std::string& purpose) {
    // mkdtemp replaces the six X in place, so the same string then holds the real path. The caller
    // removes the folder.
    std::string pattern = (std::filesystem::current_path() / (purpose + "-XXXXXX")).string();
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("no scratch folder for " + purpose);
    }
    return pattern;
}

} // namespace bench
