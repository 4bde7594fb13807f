#pragma once

#include "bus/money.h"
#include "bus/seat.h"
#include "bus/seat_change.h"
#include "bus/ticket_counts.h"

#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace bus {

// One scheduled bus: its route settings, its seats, and the tickets sold on it. Every view and
// dialogue of the desk is an operation on one bus.
struct TicketType;

class CBus {
public:
    // The desk's buses tell its screen when they are made and unmade; a bus the store reads or
    // writes on its own, with no screen to tell, says nothing.
    enum class Announce { onScreen, silently };

    // Prints the construction message when announced; ends the process with status 1 when the
    // seats cannot be allocated.
    CBus(const char* busId, const char* destination, int capacity,
         Announce announce = Announce::onScreen);
    // Prints the destruction message when announced.
    ~CBus();
    CBus(const CBus&) = delete;
    CBus& operator=(const CBus&) = delete;

    void setDeparture(const char* text);
    void setPrice(CMoney value);
    void setQuotas(const Quotas& values);

    const char* getFileName() const { return fileName; }
    // The file name a bus of that identifier has, without making one.
    static std::string fileNameFor(const char* busId);
    const char* getBusId() const { return busId; }
    const char* getDestination() const { return destination; }
    const char* getDeparture() const { return departure; }
    int getCapacity() const { return capacity; }
    CMoney getPrice() const { return price; }
    // Sold counter of a ticket type letter; 0 for a letter no type has.
    int getSold(char letter) const;
    // Quota of a discounted type letter; adults have none and answer freeSeats().
    int getQuota(char letter) const;
    // Seat by 0-based position, 0 <= index < capacity.
    const Seat& getSeat(int index) const { return seats[index]; }

    // Seats sold or held: a held seat is not free.
    int occupiedSeats() const;
    int freeSeats() const;
    int heldSeats() const;
    // Sum of the prices of the sold seats.
    CMoney totalMoney() const;

    // The bus file: five sold counters, then one line per seat.
    void save(std::ostream& out) const;
    // Reads what save writes. Answers false when the content is not whole: a line out of place,
    // a line that cannot be read, counters that disagree with the seats, anything after the last
    // seat. The bus then keeps every seat whose line could be read, found by the number it
    // carries where that number is unique, holds the rest, and recounts its counters.
    bool load(std::istream& in);
    // The seat lines a bus file's text holds, blank lines after the last aside: a sound file of
    // another count was written for a bus of another capacity.
    static int seatLinesIn(std::string_view text);
    // For a bus whose file cannot be read at all: none of its seats is known to be free.
    void holdAllSeats();

    // Read-only views; the caller clears the screen before and waits for a key after.
    void showSeatMap() const;
    void showInfo() const;
    void showSoldTickets() const;
    void salesReport() const;

    // Dialogues; each answers the change the clerk confirmed, and changes nothing itself.
    std::optional<SeatChange> sellTicket() const;
    std::optional<SeatChange> cancelTicket() const;

    // Why the change cannot be made on the bus as it stands, in the dialogues' own words; nullptr
    // when it can: a sale needs its seat still free and its type's quota not yet reached, a
    // cancellation its seat still sold to the same passenger and type.
    const char* refusalFor(const SeatChange& change) const;
    void apply(const SeatChange& change);

private:
    // The dialogues' refusals, shared with the check a change meets when it is made.
    static const char* refusalToSell(const Seat& seat);
    const char* quotaRefusal(const TicketType& type) const;
    static void freeSeat(Seat& seat, int number);
    void holdSeat(Seat& seat, int number);
    void recountFromSeats();

    SoldCounters sold;
    Quotas quotas;
    int capacity = 0;
    std::unique_ptr<Seat[]> seats;
    char busId[20] = {};
    char destination[20] = {};
    char fileName[20] = {};
    char departure[8] = {};
    CMoney price;
    Announce announce;
};

} // namespace bus
