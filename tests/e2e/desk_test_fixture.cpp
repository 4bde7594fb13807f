/*
 * Builds bus files as text and drives the desk through a terminal, one screen at a time. The
 * functions that take a terminal do the work, and the short forms hand them the fixture's own
 * `term`. Each of them starts at the prompt where the one before it stopped, so the order is open,
 * enter a route, sell any number of seats, leave. Inside a step, the next key goes out only once
 * the text it answers has shown.
 */
#include "desk_test_fixture.h"

#include <sstream>

namespace harness {

std::string busFileText(int capacity, const std::vector<BusFileSeat>& soldSeats) {
    std::vector<BusFileSeat> seats;
    for (int number = 1; number <= capacity; ++number) {
        seats.push_back({number, 'x', "0", 0, "x"});
    }
    // Counters stand in the order of `letters`: a sold seat of type 'E' adds to sold[1] and comes
    // out on the "E= " line.
    int sold[5] = {};
    const std::string letters = "AEMNI";
    for (const BusFileSeat& seat : soldSeats) {
        // The number is used as an index, so it must lie between 1 and the capacity.
        seats[seat.number - 1] = seat;
        const auto position = letters.find(seat.type);
        // A type outside the five letters keeps its seat line but adds to no counter.
        if (position != std::string::npos) {
            ++sold[position];
        }
    }
    std::ostringstream text;
    for (std::size_t index = 0; index < letters.size(); ++index) {
        text << letters[index] << "= " << sold[index] << '\n';
    }
    for (const BusFileSeat& seat : seats) {
        text << seat.number << ' ' << seat.type << ' ' << seat.price << ' ' << seat.occupied << ' '
             << seat.name << '\n';
    }
    return text.str();
}

void DeskTest::writeEmptyBusFiles() const {
    for (int route = 1; route <= 5; ++route) {
        writeFile("bux" + std::to_string(route) + ".txt", busFileText(busCapacities[route - 1]));
    }
}

void DeskTest::openDesk() {
    openDesk(term);
}

void DeskTest::enterRoute(int route) {
    enterRoute(term, route);
}

void DeskTest::sellSeat(int seat, const std::string& name, char typeKey) {
    sellSeat(term, seat, name, typeKey);
}

void DeskTest::leaveDesk() {
    leaveDesk(term);
}

void DeskTest::openDesk(CTerminal& terminal) {
    terminal.start(TAQUILLA_BINARY, {}, workDir());
    // A failed ASSERT returns from this function only, so callers that must stop wrap the call in
    // ASSERT_NO_FATAL_FAILURE.
    ASSERT_TRUE(terminal.waitForText("Press <Enter> to continue..."));
    terminal.sendKeys("\r");
    ASSERT_TRUE(terminal.waitForText(mainMenuPrompt));
}

void DeskTest::enterRoute(CTerminal& terminal, int route) {
    terminal.sendKeys(std::to_string(route));
    ASSERT_TRUE(terminal.waitForText("desea continuar S/N"));
    terminal.sendKeys("s");
    ASSERT_TRUE(terminal.waitForText(routeMenuPrompt));
}

void DeskTest::sellSeat(CTerminal& terminal, int seat, const std::string& name, char typeKey) {
    terminal.sendKeys("1");
    ASSERT_TRUE(terminal.waitForText("seleccione numero de asiento del camion"));
    terminal.sendLine(std::to_string(seat));
    ASSERT_TRUE(terminal.waitForText("ingrese nombre del usuario"));
    terminal.sendLine(name);
    ASSERT_TRUE(terminal.waitForText("5 : Insen"));
    terminal.sendKeys(std::string(1, typeKey));
    ASSERT_TRUE(terminal.waitForText("(s/n)"));
    terminal.sendKeys("s");
    ASSERT_TRUE(terminal.waitForText(routeMenuPrompt));
}

void DeskTest::leaveDesk(CTerminal& terminal) {
    terminal.sendKeys("6");
    ASSERT_TRUE(terminal.waitForText(mainMenuPrompt));
    terminal.sendKeys("6");
    ASSERT_TRUE(terminal.waitForText("si usted pago por esto le han visto la caraXD"));
    terminal.sendKeys(" ");
    const auto end = terminal.waitForExit();
    // `end` is empty when no exit was seen, and reading the status then would be undefined.
    ASSERT_TRUE(end.has_value());
    EXPECT_EQ(end->exitCode, 0);
}

std::string DeskTest::busFile(int route) const {
    return readFile("bux" + std::to_string(route) + ".txt");
}

} // namespace harness
