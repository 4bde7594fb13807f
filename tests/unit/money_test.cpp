#include "bus/money.h"
#include "bus/ticket_type.h"

#include <gtest/gtest.h>
#include <optional>
#include <string>

using bus::CMoney;

namespace {

// Every price the desk writes, as the bus file and the journal have always had it: no exponent,
// no trailing zero, no cent rounded away.
struct PriceText {
    std::int64_t cents;
    const char* text;
};

constexpr PriceText priceTexts[] = {
    {0, "0"},
    {1, "0.01"},
    {10, "0.1"},
    {850, "8.5"},
    {12750, "127.5"},
    {30000, "300"},
    {12345675, "123456.75"},
    {9999999, "99999.99"},
    {100000000, "1000000"},
    {199999980, "1999999.8"},
};

TEST(MoneyTest, PricesAreWrittenAndReadBackExactly) {
    for (const PriceText& price : priceTexts) {
        SCOPED_TRACE(price.text);
        EXPECT_EQ(CMoney::ofCents(price.cents).text(), price.text);
        EXPECT_EQ(CMoney::fromText(price.text), CMoney::ofCents(price.cents));
    }
}

TEST(MoneyTest, OnlyDigitsWithAtMostTwoDecimalsAreAnAmount) {
    EXPECT_EQ(CMoney::fromText("127.50"), CMoney::ofCents(12750));
    for (const char* text : {"", ".5", "5.", "-1", "+1", "1e+06", "1.005", "12,5", " 1", "1 ",
                             "nan", "inf", "1234567890123"}) {
        EXPECT_EQ(CMoney::fromText(text), std::nullopt) << '"' << text << '"';
    }
}

// The discounts of the compiled fares come out as they always have; an odd cent goes to the
// nearest, a half cent up.
TEST(MoneyTest, DiscountsRoundToTheNearestCent) {
    const auto paid = [](std::int64_t cents, char letter) {
        return bus::priceAfterDiscount(CMoney::ofCents(cents), *bus::ticketTypeByLetter(letter))
            .text();
    };
    EXPECT_EQ(paid(15000, 'I'), "45");
    EXPECT_EQ(paid(1, 'E'), "0.01");
    EXPECT_EQ(paid(1, 'N'), "0.01");
    EXPECT_EQ(paid(1, 'I'), "0");
    EXPECT_EQ(paid(9999999, 'E'), "84999.99");
    EXPECT_EQ(paid(9999999, 'M'), "74999.99");
    EXPECT_EQ(paid(9999999, 'N'), "50000");
    EXPECT_EQ(paid(9999999, 'I'), "30000");
}

} // namespace
