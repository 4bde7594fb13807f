#include "bus/bus.h"
#include "bus/ticket_type.h"
#include "console/console.h"

#include <array>

namespace bus {

namespace {

// Where a type's sold counter stands above the panel, in its type's colour.
struct CounterCell {
    char letter;
    int column;
    int row;
    const char* label;
};

// Drawn in this order, the order of the sold counters.
constexpr std::array<CounterCell, 5> counterCells{{
    {'A', 40, 2, "Adulto"},
    {'E', 65, 2, "Estudiante"},
    {'M', 52, 2, "Maestro"},
    {'N', 52, 4, "Ninio"},
    {'I', 40, 4, "Insen"},
}};

constexpr int panelColumn = 44;
constexpr int panelRow = 6;
constexpr int panelWidth = 30;
constexpr int panelHeight = 18;
constexpr int seatsPerRow = 5;
constexpr int seatsPerBlock = 10;

} // namespace

void CBus::showSeatMap() const {
    for (const CounterCell& cell : counterCells) {
        console::textbackground(ticketTypeByLetter(cell.letter)->colour);
        console::gotoxy(cell.column, cell.row);
        console::cprintf("%s = %d", cell.label, getSold(cell.letter));
    }
    console::textbackground(console::lightGrey);
    console::textcolor(console::black);
    console::gotoxy(65, 4);
    console::cprintf("TOTAL = %d", occupiedSeats());
    console::textcolor(console::lightGrey);

    for (int x = 0; x < panelWidth; ++x) {
        for (int y = 0; y < panelHeight; ++y) {
            console::textbackground(console::blue);
            console::gotoxy(panelColumn + x, panelRow + y);
            console::cprintf(" ");
        }
    }

    // Five seats to a screen row, a seat row every four screen rows, and two more screen rows
    // after every ten seats.
    int slot = 0;
    int line = 1;
    int run = 0;
    for (int index = 0; index < capacity; ++index) {
        if (slot > seatsPerRow - 1) {
            line += 2;
            slot = 0;
        }
        if (run > seatsPerBlock - 1) {
            line += 1;
            run = 0;
        }
        console::gotoxy(45 + 6 * slot, 5 + 2 * line);
        const Seat& seat = seats[index];
        if (const TicketType* type = ticketTypeByLetter(seat.type)) {
            console::textbackground(type->colour);
        }
        console::cprintf("%d %c", seat.number, seat.type);
        console::textbackground(console::blue);
        ++slot;
        ++run;
    }

    console::textbackground(console::black);
    console::gotoxy(1, 1);
}

} // namespace bus
