#include "bus/bus.h"
#include "bus/ticket_type.h"
#include "cout_capture.h"

#include <cstring>
#include <gtest/gtest.h>
#include <sstream>
#include <string>

namespace {

constexpr char threeFreeSeats[] = "A= 0\nE= 0\nM= 0\nN= 0\nI= 0\n"
                                  "1 x 0 0 x\n2 x 0 0 x\n3 x 0 0 x\n";
constexpr char anaAsStudent[] = "A= 0\nE= 1\nM= 0\nN= 0\nI= 0\n"
                                "1 x 0 0 x\n2 E 8.5 1 Ana\n3 x 0 0 x\n";

std::string saved(const CBus& bus) {
    std::ostringstream out;
    bus.save(out);
    return out.str();
}

bool loadText(CBus& bus, const std::string& text) {
    std::istringstream in(text);
    return bus.load(in);
}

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
    EXPECT_EQ(bus.getSold('E'), 1);
    const Seat& seat = bus.getSeat(1);
    EXPECT_EQ(seat.number, 2);
    EXPECT_EQ(seat.type, 'E');
    EXPECT_EQ(seat.price, discountedPrice(10, *ticketTypeByLetter('E')));
    EXPECT_EQ(seat.occupied, 1);
    EXPECT_STREQ(seat.name, "Ana");
    EXPECT_EQ(saved(bus), anaAsStudent);
}

// Each route's base price and the texts of what the five types pay on it, in table order.
struct RoutePriceTexts {
    float base;
    const char* paid[5];
};

constexpr RoutePriceTexts routePriceTexts[] = {
    {150, {"150", "127.5", "112.5", "75", "45"}},   {300, {"300", "255", "225", "150", "90"}},
    {1500, {"1500", "1275", "1125", "750", "450"}}, {3000, {"3000", "2550", "2250", "1500", "900"}},
    {10, {"10", "8.5", "7.5", "5", "3"}},
};

TEST_F(BusFileTest, EveryRoutePriceSurvivesASaveAndALoad) {
    for (const RoutePriceTexts& route : routePriceTexts) {
        SCOPED_TRACE(route.base);
        std::string file = "A= 1\nE= 1\nM= 1\nN= 1\nI= 1\n";
        for (std::size_t i = 0; i < ticketTypes.size(); ++i) {
            file += std::to_string(i + 1) + ' ' + ticketTypes[i].letter + ' ' + route.paid[i] +
                    " 1 pasajero" + std::to_string(i + 1) + '\n';
        }
        CBus first("bux1", "Merida", 5);
        ASSERT_TRUE(loadText(first, file));
        for (std::size_t i = 0; i < ticketTypes.size(); ++i) {
            EXPECT_EQ(first.getSeat(static_cast<int>(i)).price,
                      discountedPrice(route.base, ticketTypes[i]))
                << ticketTypes[i].letter;
        }
        ASSERT_EQ(saved(first), file);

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
    const char* what;
    std::string content;
    std::string savedAs;
};

const WholeContent wholeContents[] = {
    {"a label word is ignored, and the counter is the file's even against the seats",
     "X= 3\nE= 0\nM= 0\nN= 0\nI= 0\n1 x 0 0 x\n2 x 0 0 x\n3 x 0 0 x\n",
     "A= 3\nE= 0\nM= 0\nN= 0\nI= 0\n1 x 0 0 x\n2 x 0 0 x\n3 x 0 0 x\n"},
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
    {"lines beyond the capacity are not read", std::string(anaAsStudent) + "4 A 10 1 Zoe\n%%%\n",
     anaAsStudent},
    {"a price with more digits than the file keeps is held as it will be saved",
     "A= 1\nE= 0\nM= 0\nN= 0\nI= 0\n1 A 1.2345678 1 Ana\n2 x 0 0 x\n3 x 0 0 x\n",
     "A= 1\nE= 0\nM= 0\nN= 0\nI= 0\n1 A 1.23457 1 Ana\n2 x 0 0 x\n3 x 0 0 x\n"},
};

TEST_F(BusFileTest, WholeContentsLoad) {
    for (const WholeContent& whole : wholeContents) {
        SCOPED_TRACE(whole.what);
        CBus bus("bux5", "campeche", 3);
        EXPECT_TRUE(loadText(bus, whole.content));
        EXPECT_EQ(saved(bus), whole.savedAs);
    }
}

// The damaged contents below are built from these lines; the seats a load keeps from them are
// always among the first two.
constexpr char damagedCounters[] = "A= 2\nE= 0\nM= 0\nN= 0\nI= 0\n";
constexpr char firstSeatLine[] = "1 A 150 1 Ana\n";
constexpr char secondSeatLine[] = "2 N 75 1 Luis\n";
const Seat keptSeats[] = {{1, 'A', 150, 1, "Ana"}, {2, 'N', 75, 1, "Luis"}};

const std::string twoSeats = std::string(damagedCounters) + firstSeatLine + secondSeatLine;

struct DamagedContent {
    const char* what;
    std::string content;
    int seatsKept;
};

const DamagedContent damagedContents[] = {
    {"empty file", "", 0},
    {"cut short in the counters", "A= 2\nE= 0\nM=", 0},
    {"a letter where a counter goes", "A= 2\nE= x\nM= 0\nN= 0\nI= 0\n", 0},
    {"a label of 20 characters",
     "A= 2\nE= 0\nM= 0\nN= 0\nabcdefghijklmnopqrst 0\n" + std::string(firstSeatLine), 0},
    {"a label far longer than any field", std::string(5000, 'L') + " 0\n", 0},
    {"cut short in a seat line", std::string(damagedCounters) + firstSeatLine + "2 N 7", 1},
    {"cut short before the last seat", twoSeats, 2},
    {"a letter where a price goes",
     std::string(damagedCounters) + firstSeatLine + "2 N abc 1 Luis\n", 1},
    {"a letter where a seat number goes", twoSeats + "tres A 150 1 Eva\n", 2},
    {"no name and no blank before it", std::string(damagedCounters) + firstSeatLine + "2 N 75 1\n",
     1},
    {"an empty name", twoSeats + "3 A 150 1 \n", 2},
    {"an empty name on a CR LF line", twoSeats + "3 A 150 1 \r\n", 2},
    {"a name of 20 characters", twoSeats + "3 A 150 1 Juanmanuelalejandros\n", 2},
    {"a name far longer than the field", twoSeats + "3 A 150 1 " + std::string(5000, 'n'), 2},
    // Neither would be written back as read.
    {"a name that starts with a NUL", twoSeats + std::string("3 A 150 1 \0Eva\n", 15), 2},
    {"a name that ends in a carriage return before the CR LF", twoSeats + "3 A 150 1 Eva\r\r\n", 2},
};

TEST_F(BusFileTest, DamagedContentsKeepTheSeatsReadWholeAndFreeTheRest) {
    constexpr char allSold[] = "A= 1\nE= 1\nM= 1\nN= 0\nI= 0\n"
                               "1 A 10 1 Ana\n2 E 8.5 1 Bea\n3 M 7.5 1 Cai\n";
    for (const DamagedContent& damaged : damagedContents) {
        SCOPED_TRACE(damaged.what);
        CBus bus("bux5", "campeche", 3);
        ASSERT_TRUE(loadText(bus, allSold));
        EXPECT_FALSE(loadText(bus, damaged.content));
        for (int k = 0; k < bus.getCapacity(); ++k) {
            SCOPED_TRACE(k);
            EXPECT_LT(strnlen(bus.getSeat(k).name, sizeof Seat::name), sizeof Seat::name);
            if (k < damaged.seatsKept) {
                expectSameSeat(bus.getSeat(k), keptSeats[k]);
            } else {
                expectSameSeat(bus.getSeat(k), Seat{k + 1, 'x', 0, 0, "x"});
            }
        }
        // The counters follow the seats kept, not the file's own counters.
        EXPECT_EQ(bus.getSold('A'), damaged.seatsKept >= 1 ? 1 : 0);
        EXPECT_EQ(bus.getSold('N'), damaged.seatsKept >= 2 ? 1 : 0);
        for (const char letter : {'E', 'M', 'I'}) {
            EXPECT_EQ(bus.getSold(letter), 0) << letter;
        }
    }
}

} // namespace
