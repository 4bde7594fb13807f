/*
 * Builds a bus with every seat free, then answers counts, quotas and takings from it. The seat
 * array is the source: money and held seats are summed from it on each call, while the sold
 * counters are a separate tally by ticket type. Occupied and free seats combine both, so code that
 * rewrites seats in bulk must finish with recountFromSeats or those figures drift.
 */
#include "bus/bus.h"

#include "bus/ticket_type.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <new>

namespace bus {

namespace {

// Copies as much of text as the field holds, leaving room for the NUL that always ends it.
template <std::size_t size> void copyText(char (&field)[size], const char* text) {
    // A 20-byte field keeps at most 19 bytes and longer text is cut silently; bytes after the NUL
    // keep their old values.
    const std::size_t length = strnlen(text, size - 1);
    std::memcpy(field, text, length);
    field[length] = '\0';
}

} // namespace

CBus::CBus(const char* id, const char* destinationText, int seatCount, Announce announced)
    : capacity(seatCount < 0 ? 0 : seatCount), announce(announced) {
    copyText(busId, id);
    copyText(destination, destinationText);
    // Built from busId, so it must come after that field is filled.
    copyText(fileName, fileNameFor(busId).c_str());
    copyText(departure, "00:00");

    const bool onScreen = announce == Announce::onScreen;
    if (onScreen) {
        std::cout << std::endl << "Construyendo " << busId << "...";
    }
    // The nothrow form returns null instead of throwing, which lets the check below report the
    // failure and exit.
    seats.reset(new (std::nothrow) Seat[static_cast<std::size_t>(capacity)]);
    if (seats == nullptr) {
        if (onScreen) {
            std::cout << "Error asignaciond de memoria. No se pudo crear arreglo" << std::flush;
        }
        std::exit(1);
    }
    for (int k = 0; k < capacity; ++k) {
        freeSeat(seats[k], k + 1);
    }
    if (onScreen) {
        std::cout << " Asignados " << static_cast<std::size_t>(capacity) * announcedSeatBytes
                  << " Bytes";
    }
}

CBus::~CBus() {
    if (announce == Announce::onScreen) {
        std::cout << std::endl << "Destruyendo " << busId << "...";
    }
}

std::string CBus::fileNameFor(const char* busId) {
    // The identifier gives way to the extension, so every bus file name ends in ".txt" and fits
    // the bus's field for it.
    constexpr char extension[] = ".txt";
    // With a 20-byte field and 5 bytes for the extension and its NUL, 15 bytes of the identifier
    // remain: 15 + 4 + 1 = 20.
    const std::size_t idLength = strnlen(busId, sizeof CBus::fileName - sizeof extension);
    return std::string(busId, idLength) + extension;
}

void CBus::setDeparture(const char* text) {
    copyText(departure, text);
}

void CBus::setPrice(CMoney value) {
    price = value;
}

void CBus::setQuotas(const Quotas& values) {
    quotas = values;
}

int CBus::getSold(char letter) const {
    const TicketType* type = ticketTypeByLetter(letter);
    return type == nullptr ? 0 : sold.*type->soldCounter;
}

int CBus::getQuota(char letter) const {
    const TicketType* type = ticketTypeByLetter(letter);
    if (type == nullptr) {
        return 0;
    }
    // A type without a quota of its own is limited only by the seats still free.
    return quotaOf(quotas, *type).value_or(freeSeats());
}

int CBus::occupiedSeats() const {
    // Held seats belong to no ticket type, so no sold counter includes them: 5 sold and 2 held
    // make 7 occupied.
    int occupied = heldSeats();
    for (const TicketType& type : ticketTypes) {
        occupied += sold.*type.soldCounter;
    }
    return occupied;
}

int CBus::heldSeats() const {
    int held = 0;
    for (int k = 0; k < capacity; ++k) {
        held += seats[k].occupied == heldSeatMark ? 1 : 0;
    }
    return held;
}

int CBus::freeSeats() const {
    return capacity - occupiedSeats();
}

CMoney CBus::totalMoney() const {
    CMoney total;
    for (int k = 0; k < capacity; ++k) {
        // Uses the price stored in the seat, so a later setPrice leaves past takings unchanged.
        if (seats[k].occupied == soldSeatMark) {
            total += seats[k].price;
        }
    }
    return total;
}

void CBus::freeSeat(Seat& seat, int number) {
    // Clearing the whole record first leaves no stray bytes behind the name.
    seat = Seat{};
    seat.number = number;
    seat.type = freeSeatType;
    seat.price = {};
    seat.occupied = freeSeatMark;
    copyText(seat.name, freeSeatName);
}

void CBus::holdSeat(Seat& seat, int number) {
    seat = Seat{};
    seat.number = number;
    seat.type = heldSeatType;
    seat.price = {};
    seat.occupied = heldSeatMark;
    copyText(seat.name, heldSeatName);
}

void CBus::holdAllSeats() {
    for (int k = 0; k < capacity; ++k) {
        holdSeat(seats[k], k + 1);
    }
    // Drops the sold counters to zero; otherwise 5 earlier sales on a 20-seat bus would give 25
    // occupied and -5 free.
    recountFromSeats();
}

void CBus::recountFromSeats() {
    sold = {};
    for (int k = 0; k < capacity; ++k) {
        const TicketType* type = ticketTypeByLetter(seats[k].type);
        if (type != nullptr && seats[k].occupied == soldSeatMark) {
            ++(sold.*type->soldCounter);
        }
    }
}

} // namespace bus
