/*
 * Keeps an in-memory picture of a bus's seats and turns it into the exact text its file should
 * hold, so a test can compare the two byte for byte. Seats come from single changes or from
 * replaying movements, and fileTextOf renders either. The other functions check that bytes load,
 * find files by name and read a loop's settings from the environment.
 */
#include "desk_model.h"

#include "bus/bus.h"
#include "bus/ticket_type.h"
#include "stream_capture.h"

#include <array>
#include <cstdlib>
#include <sstream>

using namespace bus;

namespace model {

ModelBus withChange(ModelBus seats, const Change& change) {
    seats[static_cast<std::size_t>(change.seat - 1)] = change.after;
    return seats;
}

ModelBus replayed(std::size_t seatCount, const std::vector<Movement>& movements) {
    ModelBus seats(seatCount);
    for (const Movement& movement : movements) {
        // Seats count from 1 and the vector from 0, so seat 1 is element 0; a seat of 0 or past
        // the capacity would index outside it.
        ModelSeat& seat = seats[static_cast<std::size_t>(movement.seat - 1)];
        seat = {};
        if (movement.operation == "venta") {
            // The letters must stand in the ticket-type table's order, since the position found
            // becomes the type's index: 'M' gives 2.
            const auto type = std::string("AEMNI").find(movement.typeLetter);
            seat = {true, static_cast<int>(type), movement.passenger};
        }
    }
    return seats;
}

std::string fileTextOf(const ModelBus& seats, const store::Route& route) {
    std::array<int, ticketTypes.size()> sold{};
    for (const ModelSeat& seat : seats) {
        // A free seat has type 0 by default, so it must add nothing or it would swell the first
        // type's count.
        sold[seat.type] += seat.sold ? 1 : 0;
    }
    std::string text;
    for (std::size_t type = 0; type < ticketTypes.size(); ++type) {
        text += std::string(1, ticketTypes[type].letter) + "= " + std::to_string(sold[type]) + "\n";
    }
    for (std::size_t k = 0; k < seats.size(); ++k) {
        const ModelSeat& seat = seats[k];
        const std::string number = std::to_string(k + 1);
        if (!seat.sold) {
            text += number + " x 0 0 x\n";
            continue;
        }
        const TicketType& type = ticketTypes[static_cast<std::size_t>(seat.type)];
        const CMoney paid = priceAfterDiscount(route.price, type);
        text += number + ' ' + type.letter + ' ' + paid.text() + " 1 " + seat.name + "\n";
    }
    return text;
}

bool loadsWhole(const store::Route& route, const std::string& bytes) {
    const CCoutCapture silenced(CCoutCapture::discard);
    CBus bus(route.busId.c_str(), route.destination.c_str(), route.capacity);
    std::istringstream in(bytes);
    return bus.load(in);
}

std::vector<std::string> strayFiles(const std::filesystem::path& folder, const std::string& mark) {
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.find(mark) != std::string::npos) {
            found.push_back(name);
        }
    }
    return found;
}

std::uint32_t chosenSeed(std::uint32_t ownSeed) {
    const char* chosen = std::getenv(seedVariable);
    // Text that is not a number makes stoul throw, so the test fails instead of running another
    // seed.
    return chosen != nullptr ? static_cast<std::uint32_t>(std::stoul(chosen)) : ownSeed;
}

int chosenRunCount() {
    const char* chosen = std::getenv("TAQUILLA_KILL_LOOP_RUNS");
    return chosen != nullptr ? std::stoi(chosen) : 0;
}

} // namespace model
