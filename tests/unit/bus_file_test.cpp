/*
 * Checks how a bus reads and writes its seat file, by loading text from memory and comparing what
 * it saves byte for byte. Whole contents must load with true and be saved in one canonical form.
 * Damaged contents must load with false, yet keep the seats that can be read, hold the others and
 * have their counters recounted. The damaged cases are built by replacing lines of one good
 * five-seat file, and the expected result is computed from the same lines, so the two stay in
 * step.
 */
#include "bus/bus.h"
#include "bus/ticket_type.h"
#include "bus_file_samples.h"
#include "stream_capture.h"

#include <cstring>
#include <gtest/gtest.h>
#include <map>
#include <set>
#include <sstream>
#include <string>

using namespace bus;

namespace {

std::string saved(const CBus& bus) {
    std::ostringstream out;
    bus.save(out);
    return out.str();
}

// Passes on load's own answer. False does not mean an untouched bus: the damaged cases below
// expect it repaired and ready to be saved.
bool loadText(CBus& bus, const std::string& text) {
    std::istringstream in(text);
    return bus.load(in);
}

// Uses EXPECT throughout, so one run reports every field that differs. The name is a C string, and
// STREQ compares its characters where EXPECT_EQ would compare pointers.
void expectSameSeat(const Seat& actual, const Seat& expected) {
    EXPECT_EQ(actual.number, expected.number);
    EXPECT_EQ(actual.type, expected.type);
    EXPECT_EQ(actual.price, expected.price);
    EXPECT_EQ(actual.occupied, expected.occupied);
    EXPECT_STREQ(actual.name, expected.name);
}

class BusFileTest : public testing::Test {
protected:
    CCoutCapture capture;
};

TEST_F(BusFileTest, FreshBusIsSavedAsFiveZeroCountersAndFreeSeats) {
    CBus bus("bux5", "campeche", 3);
    EXPECT_EQ(saved(bus), threeFreeSeats);
}

TEST_F(BusFileTest, SeatSoldToAStudentIsSavedWithItsDiscountedPrice) {
    CBus bus("bux5", "campeche", 3);
    ASSERT_TRUE(loadText(bus, anaAsStudent));
    EXPECT_EQ(bus.getSeat(1).price, priceAfterDiscount(cents(1000), *ticketTypeByLetter('E')));
    EXPECT_EQ(saved(bus), anaAsStudent);
}

// The smallest fare, the largest a route file takes and a discounted one are written back byte for
// byte, and add up to the cent.
TEST_F(BusFileTest, PricesAtTheEdgesAreWrittenBackByteForByte) {
    const std::string file = "A= 2\nE= 1\nM= 0\nN= 0\nI= 0\n"
                             "1 A 0.01 1 Ana\n2 A 99999.99 1 Beto\n3 E 127.5 1 Carla\n";
    CBus bus("bux5", "campeche", 3);
    ASSERT_TRUE(loadText(bus, file));
    EXPECT_EQ(bus.getSeat(0).price, cents(1));
    EXPECT_EQ(bus.getSeat(1).price, cents(9999999));
    // In cents: 1 + 9999999 + 12750 = 10012750. Nothing may be lost to rounding between the
    // smallest and the largest fare.
    EXPECT_EQ(bus.totalMoney(), cents(10012750));
    EXPECT_EQ(saved(bus), file);
}

TEST_F(BusFileTest, EveryRoutePriceSurvivesASaveAndALoad) {
    for (const RoutePrices& route : routePrices) {
        SCOPED_TRACE(route.base);
        // One sold seat per ticket type, so each counter is 1. The bus below has five seats, which
        // fits only while ticketTypes has five entries.
        std::string file = "A= 1\nE= 1\nM= 1\nN= 1\nI= 1\n";
        for (std::size_t i = 0; i < ticketTypes.size(); ++i) {
            // Entry i of paidTexts is the price text for ticketTypes[i], so both must keep the
            // same order. The line number is i + 1 and the seat is later read back as getSeat(i).
            file += std::to_string(i + 1) + ' ' + ticketTypes[i].letter + ' ' + route.paidTexts[i] +
                    " 1 pasajero" + std::to_string(i + 1) + '\n';
        }
        CBus first("bux1", "Merida", 5);
        ASSERT_TRUE(loadText(first, file));
        for (std::size_t i = 0; i < ticketTypes.size(); ++i) {
            // The price read from the text must equal the one computed from the route's base fare,
            // which ties the sample texts to the discount rule.
            EXPECT_EQ(first.getSeat(static_cast<int>(i)).price,
                      priceAfterDiscount(route.base, ticketTypes[i]))
                << ticketTypes[i].letter;
        }
        ASSERT_EQ(saved(first), file);

        // A second bus loads what the first one saved, so a loss on either side shows up as a
        // differing seat or counter.
        CBus second("bux1", "Merida", 5);
        ASSERT_TRUE(loadText(second, saved(first)));
        for (int k = 0; k < 5; ++k) {
            expectSameSeat(second.getSeat(k), first.getSeat(k));
        }
        for (const TicketType& type : ticketTypes) {
            EXPECT_EQ(second.getSold(type.letter), 1) << type.letter;
        }
    }
}

// Contents that load whole, and what the bus then saves.
struct WholeContent {
    // Goes to SCOPED_TRACE, so a failure names its case.
    const char* what;
    std::string content;
    // Differs from content where the bus tidies up: labels, line ends and trailing blank lines
    // come out in the standard form.
    std::string savedAs;
};

// Several cases sit on a limit: a label and a name of 19 characters are accepted here, while the
// damaged contents refuse both at 20. The held seat shows that "2 ? 0 2 ?" is a valid line and not
// damage, which the reload of repaired files depends on.
const WholeContent wholeContents[] = {
    {"a label word is ignored",
     "X= 0\nE= 1\nM= 0\nN= 0\nI= 0\n1 x 0 0 x\n2 E 8.5 1 Ana\n3 x 0 0 x\n", anaAsStudent},
    {"a label of 19 characters",
     "abcdefghijklmnopqrs 0\nE= 1\nM= 0\nN= 0\nI= 0\n"
     "1 x 0 0 x\n2 E 8.5 1 Ana\n3 x 0 0 x\n",
     anaAsStudent},
    {"CR LF line ends",
     "A= 0\r\nE= 1\r\nM= 0\r\nN= 0\r\nI= 0\r\n"
     "1 x 0 0 x\r\n2 E 8.5 1 Ana\r\n3 x 0 0 x\r\n",
     anaAsStudent},
    {"a name of 19 characters before a CR LF",
     "A= 1\nE= 0\nM= 0\nN= 0\nI= 0\n"
     "1 A 10 1 Juanmanuelalejandro\r\n"
     "2 x 0 0 x\n3 x 0 0 x\n",
     "A= 1\nE= 0\nM= 0\nN= 0\nI= 0\n1 A 10 1 Juanmanuelalejandro\n2 x 0 0 x\n3 x 0 0 x\n"},
    {"no line end after the last name",
     "A= 0\nE= 1\nM= 0\nN= 0\nI= 0\n1 x 0 0 x\n2 E 8.5 1 Ana\n3 x 0 0 x", anaAsStudent},
    {"blank lines after the last seat", std::string(anaAsStudent) + "\n  \r\n\t\n", anaAsStudent},
    {"a held seat", "A= 0\nE= 0\nM= 0\nN= 0\nI= 0\n1 x 0 0 x\n2 ? 0 2 ?\n3 x 0 0 x\n",
     "A= 0\nE= 0\nM= 0\nN= 0\nI= 0\n1 x 0 0 x\n2 ? 0 2 ?\n3 x 0 0 x\n"},
};

TEST_F(BusFileTest, WholeContentsLoad) {
    for (const WholeContent& whole : wholeContents) {
        SCOPED_TRACE(whole.what);
        // A new bus for each case, so no seat carries over from the one before.
        CBus bus("bux5", "campeche", 3);
        EXPECT_TRUE(loadText(bus, whole.content));
        EXPECT_EQ(saved(bus), whole.savedAs);
    }
}

// Bus 4's five seats, whole; each damaged content below changes a line or two of it. Every
// seat the file holds as sold must stay taken after the load, sold or held.
const std::string counterLines = "A= 2\nE= 1\nM= 0\nN= 1\nI= 0\n";
// Seats 1, 3, 4 and 5 are sold and seat 2 is free. The letter must stay at index 2 of each line,
// where repaired() looks for it, and the letters must agree with counterLines.
const std::string seatLines[] = {"1 A 3000 1 Ana\n", "2 x 0 0 x\n", "3 E 2550 1 Beto\n",
                                 "4 N 1500 1 Caro\n", "5 A 3000 1 Dani\n"};

// The whole file with seat lines replaced: position (1-based) to the line that stands there.
std::string fiveSeats(const std::map<int, std::string>& replaced = {},
                      const std::string& counters = counterLines) {
    // The key is the place in the file, not the seat number written in the line. Giving place 3
    // the line of seat 4 and place 4 the line of seat 3 swaps the two; a key outside 1 to 5 has no
    // effect.
    std::string text = counters;
    for (int number = 1; number <= 5; ++number) {
        const auto line = replaced.find(number);
        text += line == replaced.end() ? seatLines[number - 1] : line->second;
    }
    return text;
}

// What the bus saves after the load: the seats read whole, the others held as "k ? 0 2 ?", and
// counters recounted from them.
std::string repaired(const std::set<int>& held) {
    std::string seats;
    int sold[5] = {};
    // The order in which the counters are saved; sold uses the same indexes.
    const std::string letters = "AEMNI";
    for (int number = 1; number <= 5; ++number) {
        if (held.contains(number)) {
            seats += std::to_string(number) + " ? 0 2 ?\n";
            continue;
        }
        seats += seatLines[number - 1];
        // A free seat's 'x' is not among the letters, so it is not counted. With seat 3 held, the
        // counters come out as A= 2, E= 0, M= 0, N= 1, I= 0.
        const std::size_t type = letters.find(seatLines[number - 1][2]);
        if (type != std::string::npos) {
            ++sold[type];
        }
    }
    std::string text;
    for (std::size_t i = 0; i < letters.size(); ++i) {
        // The std::string is needed: a char plus a bare literal would be pointer arithmetic, not
        // joined text.
        text += letters[i] + std::string("= ") + std::to_string(sold[i]) + '\n';
    }
    return text + seats;
}

struct DamagedContent {
    const char* what;
    std::string content;
    // Seat numbers from 1. An empty set means that the load still answers false, but every seat is
    // read and only counters or extra lines were wrong.
    std::set<int> held;
};

const DamagedContent damagedContents[] = {
    {"a bad line in the middle", fiveSeats({{3, "3 Q abc 1 Bad\n"}}), {3}},
    {"a bad line at the end", fiveSeats({{5, "5 A 3000 1\n"}}), {5}},
    {"the file cut short in a seat line",
     fiveSeats().substr(0, fiveSeats().find("4 N 15")),
     {4, 5}},
    {"an empty file", "", {1, 2, 3, 4, 5}},
    {"only the counters", counterLines, {1, 2, 3, 4, 5}},
    {"two lines out of place, found by their numbers",
     fiveSeats({{3, seatLines[3]}, {4, seatLines[2]}}),
     {}},
    {"two lines with the same number", fiveSeats({{4, "3 N 1500 1 Caro\n"}}), {3, 4}},
    {"a number out of range", fiveSeats({{4, "9 N 1500 1 Caro\n"}}), {4}},
    {"a letter where a seat number goes", fiveSeats({{4, "cuatro N 1500 1 Caro\n"}}), {4}},
    {"a counter too large to add", fiveSeats({}, "A= 2147483647\nE= 1\nM= 0\nN= 1\nI= 0\n"), {}},
    {"a counter below zero", fiveSeats({}, "A= 2\nE= -100\nM= 0\nN= 1\nI= 0\n"), {}},
    {"a counter that disagrees with the seats",
     fiveSeats({}, "A= 2\nE= 1\nM= 1\nN= 1\nI= 0\n"),
     {}},
    {"a counter too long to read", fiveSeats({}, "A= 99999999999\nE= 1\nM= 0\nN= 1\nI= 0\n"), {}},
    {"a letter where a counter goes", fiveSeats({}, "A= 2\nE= x\nM= 0\nN= 1\nI= 0\n"), {}},
    {"a label of 20 characters",
     fiveSeats({}, "A= 2\nabcdefghijklmnopqrst 1\nM= 0\nN= 1\nI= 0\n"),
     {}},
    {"junk after the last seat", fiveSeats() + "%%%\n", {}},
    {"a sixth seat line", fiveSeats() + "6 A 3000 1 Zoe\n", {}},
    {"an escape in a name", fiveSeats({{3, "3 E 2550 1 Be\x1b]0;X\ato\n"}}), {3}},
    {"a DEL in a name", fiveSeats({{3, "3 E 2550 1 Be\x7Fto\n"}}), {3}},
    {"a name that starts with a NUL",
     fiveSeats({{3, std::string("3 E 2550 1 \0Beto\n", 17)}}),
     {3}},
    {"a name that ends in a carriage return before the CR LF",
     fiveSeats({{3, "3 E 2550 1 Beto\r\r\n"}}),
     {3}},
    {"an empty name", fiveSeats({{3, "3 E 2550 1 \n"}}), {3}},
    {"a name of 20 characters", fiveSeats({{3, "3 E 2550 1 Juanmanuelalejandros\n"}}), {3}},
    {"a name far longer than the field",
     fiveSeats({{5, "5 A 3000 1 " + std::string(5000, 'n')}}),
     {5}},
    {"a sold seat without a ticket type", fiveSeats({{3, "3 x 2550 1 Beto\n"}}), {3}},
    {"a ticket type on a free seat", fiveSeats({{3, "3 E 2550 0 Beto\n"}}), {3}},
    {"a flag that is neither free, sold nor held", fiveSeats({{3, "3 E 2550 7 Beto\n"}}), {3}},
    {"a price that is not a number", fiveSeats({{3, "3 E nan 1 Beto\n"}}), {3}},
    {"a price below zero", fiveSeats({{3, "3 E -2550 1 Beto\n"}}), {3}},
    {"a price with more than two decimals", fiveSeats({{3, "3 E 2549.995 1 Beto\n"}}), {3}},
    {"a price with an exponent", fiveSeats({{3, "3 E 2.55e3 1 Beto\n"}}), {3}},
};

TEST_F(BusFileTest, DamagedContentsKeepEveryReadableSeatAndHoldTheRest) {
    for (const DamagedContent& damaged : damagedContents) {
        SCOPED_TRACE(damaged.what);
        CBus bus("bux4", "IXTA", 5);
        // False even when no seat ends up held, since wrong counters or a line too many are damage
        // as well.
        EXPECT_FALSE(loadText(bus, damaged.content));
        EXPECT_EQ(saved(bus), repaired(damaged.held));
        EXPECT_EQ(bus.heldSeats(), static_cast<int>(damaged.held.size()));
        // What the bus saves after the repair loads whole, and the same.
        CBus again("bux4", "IXTA", 5);
        // A repair must settle in one round: the held lines and recounted counters it writes are
        // themselves whole, so the second load answers true.
        EXPECT_TRUE(loadText(again, saved(bus)));
        EXPECT_EQ(saved(again), saved(bus));
    }
}

TEST_F(BusFileTest, HeldSeatsAreTakenButNeitherCountedAsSoldNorPaidFor) {
    CBus bus("bux4", "IXTA", 5);
    ASSERT_FALSE(loadText(bus, fiveSeats({{3, "3 Q abc 1 Bad\n"}})));
    // Seats 1, 4 and 5 remain sold: 3000 + 1500 + 3000 = 7500.00, or 750000 cents.
    EXPECT_EQ(bus.totalMoney(), cents(750000));
    // The file's counter says E= 1, but its only student seat was the damaged one, so the recount
    // gives 0.
    EXPECT_EQ(bus.getSold('E'), 0);
    // Three sold seats and the held one; only seat 2 is left free. A held seat can't be offered
    // again, since its line may have stood for a passenger.
    EXPECT_EQ(bus.occupiedSeats(), 4);
    EXPECT_EQ(bus.freeSeats(), 1);
}

} // namespace
