/*
 * Checks the ticket type table against known route prices and looks up its entries by letter and
 * by menu key.
 */
#include "bus/ticket_type.h"
#include "bus_file_samples.h"

#include <array>
#include <gtest/gtest.h>

using namespace bus;

namespace {

TEST(TicketTypeTest, DiscountsGiveTheRoutePrices) {
    for (const RoutePrices& route : routePrices) {
        for (std::size_t i = 0; i < ticketTypes.size(); ++i) {
            // The prices in paid follow the order of ticketTypes, so both share one index.
            EXPECT_EQ(priceAfterDiscount(route.base, ticketTypes[i]), route.paid[i])
                << route.base << ' ' << ticketTypes[i].letter;
        }
    }
}

TEST(TicketTypeTest, TypesAreFoundByTheirLetterAndKey) {
    for (const TicketType& type : ticketTypes) {
        // Comparing addresses proves the lookup returns the table's own entry, not a copy.
        EXPECT_EQ(ticketTypeByLetter(type.letter), &type) << type.letter;
        EXPECT_EQ(ticketTypeByKey(type.key), &type) << type.key;
    }
    // A free seat's letter, a key past the menu, a letter at the key prompt.
    EXPECT_EQ(ticketTypeByLetter('x'), nullptr);
    EXPECT_EQ(ticketTypeByKey('6'), nullptr);
    EXPECT_EQ(ticketTypeByKey('A'), nullptr);
}

} // namespace
