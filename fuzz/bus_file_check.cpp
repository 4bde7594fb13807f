#include "bus_file_check.h"

#include "bus/bus.h"
#include "bus/ticket_type.h"
#include "stream_capture.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <sstream>

using namespace bus;

namespace {

// Bus 5's seats, which leave most of a file unread, and bus 1's.
constexpr std::array<int, 2> capacities{3, 20};
constexpr std::size_t nameField = sizeof Seat::name;

std::unique_ptr<CBus> newBus(int capacity) {
    return std::make_unique<CBus>("bux1", "Merida", capacity);
}

bool load(CBus& bus, std::string_view bytes) {
    std::istringstream in{std::string(bytes)};
    return bus.load(in);
}

std::string saved(const CBus& bus) {
    std::ostringstream out;
    bus.save(out);
    return out.str();
}

// Every seat sold with a long name and counters off the quotas: what a load must not leave
// behind.
std::string everySeatSold(int capacity) {
    std::string text = "A= 7\nE= 7\nM= 7\nN= 7\nI= 7\n";
    for (int number = 1; number <= capacity; ++number) {
        text += std::to_string(number) + " M 112.5 1 Bartolomeodelascasas\n";
    }
    return text;
}

std::string seatText(const Seat& seat, int index) {
    std::ostringstream text;
    text << "seat " << index + 1 << " (" << seat.number << " '" << seat.type << "' " << seat.price
         << ' ' << seat.occupied << " \"" << seat.name << "\")";
    return text.str();
}

// Empty when both buses hold the same counters and seats.
std::string difference(const CBus& one, const CBus& other) {
    for (const TicketType& type : ticketTypes) {
        const char letter = type.letter;
        if (one.getSold(letter) != other.getSold(letter)) {
            return std::string("counter ") + letter + ": " + std::to_string(one.getSold(letter)) +
                   " against " + std::to_string(other.getSold(letter));
        }
    }
    for (int k = 0; k < one.getCapacity(); ++k) {
        const Seat& a = one.getSeat(k);
        const Seat& b = other.getSeat(k);
        if (a.number != b.number || a.type != b.type || a.price != b.price ||
            a.occupied != b.occupied || std::strcmp(a.name, b.name) != 0) {
            return seatText(a, k) + " against " + seatText(b, k);
        }
    }
    return {};
}

std::string namesWithinField(const CBus& bus) {
    for (int k = 0; k < bus.getCapacity(); ++k) {
        if (std::memchr(bus.getSeat(k).name, '\0', nameField) == nullptr) {
            return "seat " + std::to_string(k + 1) + " has a name with no NUL in its 20 bytes";
        }
    }
    return {};
}

// What every load promises: the counters count the seats it kept.
std::string countersFollowSeats(const CBus& bus) {
    for (const TicketType& type : ticketTypes) {
        const char letter = type.letter;
        int seats = 0;
        for (int k = 0; k < bus.getCapacity(); ++k) {
            seats += bus.getSeat(k).type == letter ? 1 : 0;
        }
        if (bus.getSold(letter) != seats) {
            return std::string("after a load, counter ") + letter + " is " +
                   std::to_string(bus.getSold(letter)) + " for " + std::to_string(seats) + " seats";
        }
    }
    return {};
}

std::string checkCapacity(std::string_view bytes, int capacity) {
    const auto fresh = newBus(capacity);
    const bool whole = load(*fresh, bytes);
    if (std::string broken = namesWithinField(*fresh); !broken.empty()) {
        return broken;
    }
    if (std::string broken = countersFollowSeats(*fresh); !broken.empty()) {
        return broken;
    }

    // A bus that held something else before must come out the same: nothing is left over.
    const auto used = newBus(capacity);
    load(*used, everySeatSold(capacity));
    if (load(*used, bytes) != whole) {
        return "the load answers differently into a bus that held sales";
    }
    if (std::string broken = difference(*fresh, *used); !broken.empty()) {
        return "a bus that held sales keeps something of them: " + broken;
    }

    // The desk saves what the load left, also after a load that was not whole (once a copy of
    // the damaged file is kept), and must read it back whole at the next start.
    const std::string first = saved(*fresh);
    const auto reloaded = newBus(capacity);
    if (!load(*reloaded, first)) {
        return std::string("what the bus saves after a load ") + (whole ? "" : "not ") +
               "whole does not load whole: \"" + first + "\"";
    }
    if (std::string broken = difference(*fresh, *reloaded); !broken.empty()) {
        return std::string("a save and a load after a load ") + (whole ? "" : "not ") +
               "whole change the bus: " + broken;
    }
    if (const std::string second = saved(*reloaded); second != first) {
        return "the second save differs from the first: \"" + first + "\" then \"" + second + "\"";
    }
    return {};
}

} // namespace

std::string checkBusFile(std::string_view bytes) {
    const CCoutCapture silenced(CCoutCapture::discard);
    for (const int capacity : capacities) {
        if (std::string broken = checkCapacity(bytes, capacity); !broken.empty()) {
            return "capacity " + std::to_string(capacity) + ": " + broken;
        }
    }
    return {};
}
