// Two desks given both servers of a primary and its synchronous standby: the primary dies as a
// crash would, with a sale waiting for the standby, the standby is promoted, and the desks go
// on selling on it by themselves. Every sale a desk confirmed is on the promoted server, and the
// sale whose answer was lost is told as the promoted server has it.

#include "process_watch.h"
#include "screen_reading.h"
#include "standby_desk_test.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using harness::BusFileSeat;
using harness::busFileText;
using harness::CTerminal;
using harness::milliseconds;
using harness::outageLine;

// A server's stop, a promotion and the desks finding it, on a machine running tests in parallel.
constexpr milliseconds failoverDeadline{30000};

class FailoverTest : public StandbyDeskTest {
protected:
    void SetUp() override {
        StandbyDeskTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        deskEnvironment["TAQUILLA_BASE"] = cluster().failoverConninfo();
    }

    static bool showsSeat(const CTerminal& terminal, int seat, const std::string& cell) {
        const harness::CellPosition at = harness::seatCell(seat);
        return terminal.text(at.column, at.row, static_cast<int>(cell.size())) == cell;
    }

    // The primary stopped as a crash, and the standby promoted.
    void failOver() {
        ASSERT_TRUE(cluster().stopImmediately()) << cluster().problem();
        ASSERT_TRUE(cluster().promoteStandby()) << cluster().problem();
    }

    // The desk is back at its route screen, selling: the outage line gone by itself.
    void waitForTheDeskBack(CTerminal& terminal) {
        ASSERT_TRUE(terminal.waitUntil(
            [&] { return terminal.screenText().find(outageLine) == std::string::npos; },
            failoverDeadline))
            << terminal.screenDump();
        ASSERT_NO_FATAL_FAILURE(waitForRouteScreen(terminal));
    }

    CTerminal other;
};

TEST_F(FailoverTest, DesksFollowThePromotedStandbyAndLoseNoConfirmedSale) {
    ASSERT_NO_FATAL_FAILURE(openDesk(term));
    ASSERT_NO_FATAL_FAILURE(openDesk(other));
    ASSERT_NO_FATAL_FAILURE(enterRoute(term, 1));
    ASSERT_NO_FATAL_FAILURE(enterRoute(other, 1));
    ASSERT_NO_FATAL_FAILURE(sellSeat(term, 1, "Ana", '1'));
    ASSERT_NO_FATAL_FAILURE(sellSeat(other, 2, "Luis", '2'));
    ASSERT_TRUE(term.waitUntil([&] { return showsSeat(term, 2, "2 E"); }));

    // The first desk's sale is committed on the primary, which waits for the standby to say so.
    ASSERT_NO_FATAL_FAILURE(holdTheStandbyBack());
    ASSERT_NO_FATAL_FAILURE(chooseTicket(term, 3, "Eva", "1"));
    ASSERT_TRUE(term.waitForText(texts::sellQuestion + std::string("3")));
    term.sendKeys("s");
    ASSERT_TRUE(harness::eventually(term, [&] {
        return field("SELECT count(*) FROM pg_stat_activity WHERE wait_event = 'SyncRep'") == "1";
    }));
    ASSERT_NO_FATAL_FAILURE(failOver());

    ASSERT_TRUE(term.waitForText(texts::changeUnknown, failoverDeadline)) << term.screenDump();
    term.sendKeys(" ");
    // The promoted server never had it: the clerk hears so once the desk finds that server.
    ASSERT_TRUE(term.waitForText("La venta del asiento 3 de bux1 no se hizo", failoverDeadline));
    term.sendKeys(" ");
    ASSERT_NO_FATAL_FAILURE(waitForTheDeskBack(term));
    ASSERT_NO_FATAL_FAILURE(waitForTheDeskBack(other));
    EXPECT_TRUE(showsSeat(term, 3, "3 x"));

    // Both go on without a restart, and each sees the other's sale.
    ASSERT_NO_FATAL_FAILURE(sellSeat(term, 3, "Eva", '1'));
    ASSERT_NO_FATAL_FAILURE(sellSeat(other, 4, "Rosa", '3'));
    ASSERT_TRUE(term.waitUntil([&] { return showsSeat(term, 4, "4 M"); }));
    ASSERT_TRUE(other.waitUntil([&] { return showsSeat(other, 3, "3 A"); }));

    // What the dying server said went to no clerk's screen.
    for (const CTerminal* desk : {&term, &other}) {
        EXPECT_EQ(desk->bytesSince(0).find("connection"), std::string::npos) << desk->bytesSince(0);
    }
    EXPECT_EQ(field("SELECT pg_is_in_recovery()"), "f");
    EXPECT_EQ(station.busText(1), busFileText(20, {{1, 'A', "150", 1, "Ana"},
                                                   {2, 'E', "127.5", 1, "Luis"},
                                                   {3, 'A', "150", 1, "Eva"},
                                                   {4, 'M', "112.5", 1, "Rosa"}}));
    EXPECT_EQ(field("SELECT string_agg(asiento || ' ' || pasajero, ',' ORDER BY numero) FROM "
                    "taquilla.movimientos"),
              "1 Ana,2 Luis,3 Eva,4 Rosa");
}

} // namespace
