#include "bus/ticket_type.h"

#include <array>
#include <gtest/gtest.h>

using namespace bus;

namespace {

// The five routes' base prices and what each ticket type pays on them, in table order
// (adult, student, teacher, child, Insen).
struct RoutePrices {
    float base;
    std::array<float, 5> paid;
};

constexpr RoutePrices routePrices[] = {
    {150, {150, 127.5, 112.5, 75, 45}},   {300, {300, 255, 225, 150, 90}},
    {1500, {1500, 1275, 1125, 750, 450}}, {3000, {3000, 2550, 2250, 1500, 900}},
    {10, {10, 8.5, 7.5, 5, 3}},
};

TEST(TicketTypeTest, DiscountsGiveTheRoutePrices) {
    for (const RoutePrices& route : routePrices) {
        for (std::size_t i = 0; i < ticketTypes.size(); ++i) {
            EXPECT_EQ(discountedPrice(route.base, ticketTypes[i]), route.paid[i])
                << route.base << ' ' << ticketTypes[i].letter;
        }
    }
}

TEST(TicketTypeTest, TypesAreFoundByTheirLetterAndKey) {
    for (const TicketType& type : ticketTypes) {
        EXPECT_EQ(ticketTypeByLetter(type.letter), &type) << type.letter;
        EXPECT_EQ(ticketTypeByKey(type.key), &type) << type.key;
    }
    // A free seat's letter, a key past the menu, a letter at the key prompt.
    EXPECT_EQ(ticketTypeByLetter('x'), nullptr);
    EXPECT_EQ(ticketTypeByKey('6'), nullptr);
    EXPECT_EQ(ticketTypeByKey('A'), nullptr);
}

} // namespace
