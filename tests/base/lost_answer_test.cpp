// A desk whose connection is cut while the server stays up and its sale's commit is still in
// flight: the server's old session holds the transaction, so the desk's new session must not
// call the sale unmade before that transaction ends.

#include "process_watch.h"
#include "standby_desk_test.h"
#include "tcp_proxy.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace {

using harness::busFileText;
using harness::milliseconds;

// A standby's walreceiver starting again and catching up, on a machine running tests in parallel.
constexpr milliseconds streamDeadline{30000};

class LostAnswerTest : public StandbyDeskTest {
protected:
    void SetUp() override {
        StandbyDeskTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        proxy = std::make_unique<harness::CTcpProxy>(cluster().port());
        deskEnvironment["TAQUILLA_BASE"] = "host=127.0.0.1 port=" + std::to_string(proxy->port()) +
                                           " dbname=taquilla user=postgres";
    }

    void letTheStandbyStream() {
        std::string quoted;
        for (const char c : primaryConninfo) {
            quoted += c == '\'' ? std::string("''") : std::string(1, c);
        }
        ASSERT_TRUE(
            cluster().executeOnStandby("ALTER SYSTEM SET primary_conninfo = '" + quoted + "'"));
        ASSERT_TRUE(cluster().executeOnStandby("SELECT pg_reload_conf()"));
    }

    std::unique_ptr<harness::CTcpProxy> proxy;
};

TEST_F(LostAnswerTest, SaleStillCommittingIsNotCalledUnmade) {
    ASSERT_NO_FATAL_FAILURE(openDesk());
    ASSERT_NO_FATAL_FAILURE(enterRoute(1));
    ASSERT_NO_FATAL_FAILURE(holdTheStandbyBack());
    ASSERT_NO_FATAL_FAILURE(chooseTicket(3, "Eva", "1"));
    ASSERT_TRUE(term.waitForText(texts::sellQuestion + std::string("3")));
    term.sendKeys("s");
    ASSERT_TRUE(harness::eventually(term, [&] {
        return field("SELECT count(*) FROM pg_stat_activity WHERE wait_event = 'SyncRep'") == "1";
    }));
    // Sessions from now on commit without the standby, so the desk's next one is up at once
    // while its old one's commit still waits; the waiting session reads no new setting.
    ASSERT_TRUE(cluster().execute("ALTER SYSTEM SET synchronous_commit = 'local'"));
    ASSERT_TRUE(cluster().execute("SELECT pg_reload_conf()"));
    proxy->cut();

    ASSERT_TRUE(term.waitForText(texts::changeUnknown)) << term.screenDump();
    term.sendKeys(" ");
    // The desk's new session waits for the bus the old one still holds, and answers nothing yet.
    ASSERT_TRUE(harness::eventually(term, [&] {
        return field("SELECT count(*) FROM pg_stat_activity WHERE wait_event_type = 'Lock'") == "1";
    })) << term.screenDump();
    EXPECT_EQ(term.bytesSince(0).find("no se hizo"), std::string::npos) << term.screenDump();

    ASSERT_NO_FATAL_FAILURE(letTheStandbyStream());
    ASSERT_TRUE(term.waitForText("La venta del asiento 3 de bux1 si se hizo", streamDeadline))
        << term.screenDump();
    term.sendKeys(" ");
    ASSERT_NO_FATAL_FAILURE(waitForRouteScreen());
    EXPECT_NE(term.screenText().find("3 A"), std::string::npos) << term.screenDump();
    EXPECT_EQ(term.bytesSince(0).find("no se hizo"), std::string::npos);
    EXPECT_EQ(station.busText(1), busFileText(20, {{3, 'A', "150", 1, "Eva"}}));
    EXPECT_EQ(field("SELECT count(*) FROM taquilla.movimientos WHERE asiento = 3"), "1");
}

} // namespace
