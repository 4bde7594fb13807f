// The desk itself over a base of its own server: names that would break a query pasted together,
// the connection lost at the clerk's 's' or on the main menu and found again without a key, the
// keys answered while the server's name is slow to look up, the window named to the server, a
// schema the desk does not know.

#include "base_station.h"
#include "desk_test_fixture.h"
#include "piped_run.h"
#include "process_watch.h"
#include "slow_resolver.h"
#include "tcp_proxy.h"

#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

namespace {

using harness::busFileText;
using harness::CBaseStation;
using harness::outageLine;
using harness::serverDeadline;
using std::chrono::milliseconds;

class BaseDeskTest : public harness::DeskTest {
protected:
    // Each desk as a clerk's login, made as the README makes one.
    void SetUp() override {
        DeskTest::SetUp();
        station.makeOrSkip();
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        ASSERT_TRUE(station.server().execute("CREATE ROLE ana LOGIN IN ROLE taquilla_taquilleros"))
            << station.server().problem();
        deskEnvironment["TAQUILLA_BASE"] = station.server().conninfo("ana");
    }

    // The sale of the seat on the route shown, whose answer is lost: the server commits it and
    // waits for a synchronous standby that never comes, then stops before it says so. The desk is
    // left on its route screen, out of reach of the base.
    void loseTheAnswerOfASale(int seat, const std::string& name) {
        ASSERT_TRUE(
            station.server().execute("ALTER SYSTEM SET synchronous_standby_names = 'nadie'"));
        ASSERT_TRUE(station.server().execute("SELECT pg_reload_conf()"));
        ASSERT_NO_FATAL_FAILURE(chooseTicket(seat, name, "1"));
        ASSERT_TRUE(term.waitForText(texts::sellQuestion + std::to_string(seat)));
        term.sendKeys("s");
        ASSERT_TRUE(term.waitUntil([&] {
            const auto waiting =
                station.server().query("SELECT FROM pg_stat_activity WHERE wait_event = 'SyncRep'");
            return waiting && !waiting->empty();
        }));
        ASSERT_TRUE(station.server().execute("ALTER SYSTEM RESET synchronous_standby_names"));
        ASSERT_TRUE(station.server().stopImmediately()) << station.server().problem();
        ASSERT_TRUE(term.waitForText(texts::changeUnknown));
        term.sendKeys(" ");
        ASSERT_TRUE(term.waitUntil([&] { return term.row(24) == outageLine; }));
    }

    // One field of the base, as text.
    std::string field(const std::string& sql) {
        const auto rows = station.server().query(sql);
        EXPECT_TRUE(rows.has_value() && rows->size() == 1) << sql << station.server().problem();
        return rows && rows->size() == 1 ? rows->front().front() : std::string();
    }

    CBaseStation station;
};

// Each typed in UTF-8, as the terminal sends it, and kept as the clerk typed it.
const std::vector<std::string> hostileNames = {
    "O'Brien",
    "';DROP/**/TABLE;--",
    "a\\'b\\\\c\"d\\",
    // Nineteen characters, each a byte of Windows-1252 outside ASCII.
    "\xc3\x91\xc3\xa1\xc3\xa9\xc3\xad\xc3\xb3\xc3\xba\xc3\xbc\xc3\x9c\xc2\xbf\xc2\xa1\xe2\x82\xac"
    "\xc5\xa0\xc5\x92\xc5\xbd\xc5\x93\xc5\xb8\xe2\x80\xb0\xe2\x80\xa0\xc3\xbf",
};

TEST_F(BaseDeskTest, HostileNamesComeBackByteForByte) {
    ASSERT_NO_FATAL_FAILURE(openDesk());
    ASSERT_NO_FATAL_FAILURE(enterRoute(1));
    for (std::size_t at = 0; at < hostileNames.size(); ++at) {
        ASSERT_NO_FATAL_FAILURE(sellSeat(static_cast<int>(at) + 1, hostileNames[at], '1'));
    }
    ASSERT_NO_FATAL_FAILURE(leaveDesk());
    for (std::size_t at = 0; at < hostileNames.size(); ++at) {
        const std::string seat = std::to_string(at + 1);
        EXPECT_EQ(field("SELECT pasajero FROM taquilla.asientos WHERE camion = 'bux1' AND "
                        "asiento = " +
                        seat),
                  hostileNames[at]);
        EXPECT_EQ(field("SELECT pasajero FROM taquilla.movimientos WHERE asiento = " + seat),
                  hostileNames[at]);
    }
    EXPECT_EQ(field("SELECT count(*) FROM taquilla.asientos"), "53");

    // Another desk reads them back as they were typed.
    harness::CTerminal other;
    ASSERT_NO_FATAL_FAILURE(openDesk(other));
    ASSERT_NO_FATAL_FAILURE(enterRoute(other, 1));
    other.sendKeys("4");
    ASSERT_TRUE(other.waitForText("TOTAL                  600"));
    for (const std::string& name : hostileNames) {
        EXPECT_NE(other.screenText().find(name), std::string::npos) << name;
    }
}

TEST_F(BaseDeskTest, SaleWithTheBaseGoneIsNotMadeAndTheDeskGoesOnByItself) {
    ASSERT_NO_FATAL_FAILURE(openDesk());
    ASSERT_NO_FATAL_FAILURE(enterRoute(1));
    ASSERT_NO_FATAL_FAILURE(chooseTicket(4, "Ana", "1"));
    ASSERT_TRUE(term.waitForText(texts::sellQuestion + std::string("4")));
    ASSERT_TRUE(station.server().stopImmediately()) << station.server().problem();

    term.sendKeys("s");
    ASSERT_TRUE(term.waitForText(texts::saleNotMade));
    EXPECT_NE(term.screenText().find("Error al guardar en la base de datos: bux1 (sin conexion "
                                     "con la base de datos)"),
              std::string::npos);
    term.sendKeys(" ");
    // Every bus screen says why nothing is sold, and no sale starts.
    ASSERT_TRUE(term.waitUntil([&] { return term.row(24) == outageLine; }));
    EXPECT_NE(term.screenText().find("4 x"), std::string::npos);
    term.sendKeys("1");
    ASSERT_TRUE(term.waitUntil([&] { return term.row(1) == outageLine; }));
    EXPECT_EQ(term.screenText().find(texts::seatPrompt), std::string::npos);
    term.sendKeys(" ");
    ASSERT_TRUE(term.waitUntil([&] { return term.row(24) == outageLine; }));

    // Back without a key: the line goes, and the desk sells again.
    ASSERT_TRUE(station.server().startAgain()) << station.server().problem();
    ASSERT_TRUE(term.waitUntil([&] { return term.row(24).empty(); }, serverDeadline));
    ASSERT_NO_FATAL_FAILURE(waitForRouteScreen());
    ASSERT_NO_FATAL_FAILURE(sellSeat(4, "Ana", '1'));
    EXPECT_EQ(station.busText(1), busFileText(20, {{4, 'A', "150", 1, "Ana"}}));
    EXPECT_EQ(field("SELECT count(*) FROM taquilla.movimientos"), "1");
}

// A desk that reaches its server by a name, as a station with a PC at each window gives it, which
// a resolver preloaded into the desk answers slowly while the marker file exists.
class SlowNameDeskTest : public BaseDeskTest {
protected:
    void SetUp() override {
        BaseDeskTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        deskEnvironment["TAQUILLA_BASE"] = std::string("host=") + harness::slowHostName +
                                           " port=" + std::to_string(station.server().port()) +
                                           " dbname=taquilla user=ana";
        deskEnvironment[harness::slowResolverMarkerVariable] = pathOf(marker).string();
        deskEnvironment = harness::preloading(TAQUILLA_SLOW_RESOLVER, deskEnvironment);
    }

    // The server stops and its name turns slow to find: the desk is looking it up again.
    void loseTheServerWhileItsNameIsSlow() {
        ASSERT_TRUE(station.server().stopImmediately()) << station.server().problem();
        writeFile(marker, "");
        ASSERT_TRUE(term.waitUntil([&] { return term.row(24) == outageLine; }, serverDeadline));
        ASSERT_TRUE(harness::eventually(term, [&] { return !readFile(marker).empty(); }))
            << "the desk did not look the name up again";
    }

    static constexpr char marker[] = "resolver-lento";
    // Well under the resolver's delay.
    static constexpr milliseconds promptly{1000};
};

TEST_F(SlowNameDeskTest, KeysAnswerWhileTheServersNameIsSlowToLookUp) {
    ASSERT_NO_FATAL_FAILURE(openDesk());
    ASSERT_NO_FATAL_FAILURE(enterRoute(1));
    ASSERT_NO_FATAL_FAILURE(sellSeat(4, "Ana", '1'));

    ASSERT_NO_FATAL_FAILURE(loseTheServerWhileItsNameIsSlow());
    // Through a whole lookup, each key's screen comes well before the resolver answers.
    const auto lookupStarted = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - lookupStarted <
           std::chrono::seconds(harness::slowResolverSeconds + 1)) {
        term.sendKeys("3");
        ASSERT_TRUE(term.waitForText(texts::seatMapViewPrompt, promptly)) << term.screenDump();
        term.sendKeys("q");
        ASSERT_TRUE(term.waitUntil(
            [&] {
                return term.screenText().find(texts::seatMapViewPrompt) == std::string::npos &&
                       term.row(24) == outageLine;
            },
            promptly))
            << term.screenDump();
    }

    std::filesystem::remove(pathOf(marker));
    ASSERT_TRUE(station.server().startAgain()) << station.server().problem();
    ASSERT_TRUE(term.waitUntil([&] { return term.row(24).empty(); }, serverDeadline))
        << term.screenDump();
    ASSERT_NO_FATAL_FAILURE(waitForRouteScreen());
    ASSERT_NO_FATAL_FAILURE(sellSeat(5, "Eva", '1'));
    EXPECT_EQ(station.busText(1),
              busFileText(20, {{4, 'A', "150", 1, "Ana"}, {5, 'A', "150", 1, "Eva"}}));
}

TEST_F(SlowNameDeskTest, DeskEndsAtOnceWhileTheServersNameIsStillLookedUp) {
    ASSERT_NO_FATAL_FAILURE(openDesk());
    ASSERT_NO_FATAL_FAILURE(loseTheServerWhileItsNameIsSlow());
    term.sendKeys("6");
    ASSERT_TRUE(term.waitForText(texts::farewell, promptly)) << term.screenDump();
    term.sendKeys(" ");
    const auto end = term.waitForExit(promptly);
    ASSERT_TRUE(end.has_value()) << "the desk waited for the lookup";
    EXPECT_EQ(end->exitCode, 0);
}

TEST_F(BaseDeskTest, SaleWhoseAnswerWasLostIsLookedUpOnceTheBaseIsBack) {
    ASSERT_NO_FATAL_FAILURE(openDesk());
    ASSERT_NO_FATAL_FAILURE(enterRoute(1));
    ASSERT_NO_FATAL_FAILURE(loseTheAnswerOfASale(4, "Ana"));
    ASSERT_TRUE(station.server().startAgain()) << station.server().problem();
    ASSERT_TRUE(term.waitForText("La venta del asiento 4 de bux1 si se hizo", serverDeadline));
    term.sendKeys(" ");
    ASSERT_NO_FATAL_FAILURE(waitForRouteScreen());
    EXPECT_NE(term.screenText().find("4 A"), std::string::npos);
    EXPECT_EQ(station.busText(1), busFileText(20, {{4, 'A', "150", 1, "Ana"}}));
}

// What the main menu shows above the outage line.
std::string rowsAboveOutage(const harness::CTerminal& terminal) {
    std::string rows;
    for (int row = 1; row < 24; ++row) {
        rows += terminal.row(row) + '\n';
    }
    return rows;
}

TEST_F(BaseDeskTest, MainMenuSaysTheBaseIsGoneAndTakesItUpAgainWithoutAKey) {
    ASSERT_NO_FATAL_FAILURE(openDesk());
    const std::string menu = rowsAboveOutage(term);
    ASSERT_TRUE(station.server().stopImmediately()) << station.server().problem();
    ASSERT_TRUE(term.waitUntil([&] { return term.row(24) == outageLine; }, serverDeadline))
        << term.screenDump();
    EXPECT_EQ(rowsAboveOutage(term), menu);
    // The tries that fail change nothing the clerk sees: nothing is sent for them.
    const std::size_t outageShown = term.mark();
    ASSERT_TRUE(term.waitForQuiet(milliseconds(1200)));
    EXPECT_EQ(term.bytesSince(outageShown), "");

    ASSERT_TRUE(station.server().startAgain()) << station.server().problem();
    ASSERT_TRUE(term.waitUntil([&] { return term.row(24).empty(); }, serverDeadline))
        << term.screenDump();
    EXPECT_EQ(rowsAboveOutage(term), menu);
    // The desk connected again from the main menu.
    EXPECT_EQ(field("SELECT count(*) FROM pg_stat_activity WHERE application_name LIKE "
                    "'taquilla %@% pts/%'"),
              "1");
    ASSERT_NO_FATAL_FAILURE(enterRoute(1));
    ASSERT_NO_FATAL_FAILURE(sellSeat(4, "Ana", '1'));
    EXPECT_EQ(station.busText(1), busFileText(20, {{4, 'A', "150", 1, "Ana"}}));
}

TEST_F(BaseDeskTest, SaleWhoseAnswerWasLostIsToldOnTheMainMenu) {
    ASSERT_NO_FATAL_FAILURE(openDesk());
    ASSERT_NO_FATAL_FAILURE(enterRoute(1));
    ASSERT_NO_FATAL_FAILURE(loseTheAnswerOfASale(4, "Ana"));
    term.sendKeys("6");
    ASSERT_NO_FATAL_FAILURE(waitForMainMenu());
    ASSERT_TRUE(term.waitUntil([&] { return term.row(24) == outageLine; })) << term.screenDump();

    ASSERT_TRUE(station.server().startAgain()) << station.server().problem();
    ASSERT_TRUE(term.waitForText("La venta del asiento 4 de bux1 si se hizo", serverDeadline))
        << term.screenDump();
    term.sendKeys(" ");
    ASSERT_NO_FATAL_FAILURE(waitForMainMenu());
    EXPECT_TRUE(term.waitUntil([&] { return term.row(24).empty(); })) << term.screenDump();
    ASSERT_NO_FATAL_FAILURE(enterRoute(1));
    EXPECT_NE(term.screenText().find("4 A"), std::string::npos) << term.screenDump();
}

TEST_F(BaseDeskTest, ClerkCancelsWhatAnotherClerkSold) {
    ASSERT_TRUE(station.server().execute("CREATE ROLE eva LOGIN IN ROLE taquilla_taquilleros"));
    harness::CTerminal other;
    ASSERT_NO_FATAL_FAILURE(openDesk());
    deskEnvironment["TAQUILLA_BASE"] = station.server().conninfo("eva");
    ASSERT_NO_FATAL_FAILURE(openDesk(other));
    ASSERT_NO_FATAL_FAILURE(enterRoute(1));
    ASSERT_NO_FATAL_FAILURE(enterRoute(other, 1));
    ASSERT_NO_FATAL_FAILURE(sellSeat(4, "Luis", '2'));
    ASSERT_TRUE(
        other.waitUntil([&] { return other.screenText().find("4 E") != std::string::npos; }));
    ASSERT_NO_FATAL_FAILURE(cancelSeat(other, 4));
    ASSERT_TRUE(term.waitUntil([&] { return term.screenText().find("4 x") != std::string::npos; }));
    EXPECT_EQ(station.busText(1), busFileText(20));
    EXPECT_EQ(field("SELECT string_agg(operacion || ' ' || tipo || ' ' || precio || ' ' || "
                    "pasajero, ', ' ORDER BY numero) FROM taquilla.movimientos"),
              "venta E 127.5 Luis, cancelacion E 127.5 Luis");
}

TEST_F(BaseDeskTest, BusHeldByAnotherPastThePatienceIsBusy) {
    ASSERT_NO_FATAL_FAILURE(openDesk());
    ASSERT_NO_FATAL_FAILURE(enterRoute(1));
    ASSERT_NO_FATAL_FAILURE(chooseTicket(4, "Ana", "1"));
    ASSERT_TRUE(term.waitForText(texts::sellQuestion + std::string("4")));
    // Another client holds the bus's row, as a desk stopped in the middle of a change would.
    harness::CTerminal holder;
    holder.start("psql", {station.conninfo(), "-c", "BEGIN", "-c",
                          "SELECT FROM taquilla.camiones WHERE camion = 'bux1' FOR UPDATE", "-c",
                          "SELECT pg_sleep(60)"});
    ASSERT_TRUE(term.waitUntil([&] {
        const auto sleeping = station.server().query(
            "SELECT FROM pg_stat_activity WHERE query = 'SELECT pg_sleep(60)'");
        return sleeping && sleeping->size() == 1;
    }));
    term.sendKeys("s");
    ASSERT_TRUE(
        term.waitForText(texts::busBusy + std::string("bux1") + texts::busBusyEnd, serverDeadline));
    EXPECT_EQ(station.busText(1), busFileText(20));

    // A backend asleep would not notice its client gone: it is ended, and its lock with it.
    ASSERT_TRUE(station.server().execute("SELECT pg_terminate_backend(pid) FROM pg_stat_activity "
                                         "WHERE query = 'SELECT pg_sleep(60)'"));
    ASSERT_TRUE(holder.waitForExit().has_value());
    term.sendKeys(" ");
    ASSERT_NO_FATAL_FAILURE(waitForRouteScreen());
    ASSERT_NO_FATAL_FAILURE(sellSeat(4, "Ana", '1'));
    EXPECT_EQ(station.busText(1), busFileText(20, {{4, 'A', "150", 1, "Ana"}}));
}

TEST_F(BaseDeskTest, DeskHearsOnlyOfTheBusItShowsAndReadsAnotherWhenItTurnsToIt) {
    harness::CTerminal other;
    ASSERT_NO_FATAL_FAILURE(openDesk(other));
    ASSERT_NO_FATAL_FAILURE(enterRoute(other, 2));
    // What the desk receives from the server, from its route screen of bus 1 on.
    constexpr char traceLog[] = "desk.trace";
    term.start(harness::stracePath,
               {"-o", traceLog, "-s", "1000", "-e", "trace=recvfrom", TAQUILLA_BINARY}, workDir(),
               [&] {
                   harness::Environment traced = harness::tracedDeskEnvironment();
                   traced.insert(deskEnvironment.begin(), deskEnvironment.end());
                   return traced;
               }());
    ASSERT_TRUE(term.waitForText(texts::startUpPrompt));
    term.sendKeys("\r");
    ASSERT_NO_FATAL_FAILURE(waitForMainMenu());
    ASSERT_NO_FATAL_FAILURE(enterRoute(1));
    ASSERT_TRUE(term.waitForQuiet(milliseconds(50)));
    const std::size_t traceMark = readFile(traceLog).size();

    ASSERT_NO_FATAL_FAILURE(sellSeat(other, 1, "Ana", '1'));
    ASSERT_NO_FATAL_FAILURE(sellSeat(other, 2, "Beto", '1'));
    other.sendKeys("6");
    ASSERT_NO_FATAL_FAILURE(waitForMainMenu(other));
    ASSERT_NO_FATAL_FAILURE(enterRoute(other, 1));
    ASSERT_NO_FATAL_FAILURE(sellSeat(other, 3, "Zoe", '1'));
    ASSERT_TRUE(term.waitUntil([&] { return term.screenText().find("3 A") != std::string::npos; }))
        << "the sale on bus 1 did not reach the desk";
    std::istringstream received(readFile(traceLog).substr(traceMark));
    int lines = 0;
    for (std::string line; std::getline(received, line); ++lines) {
        EXPECT_EQ(line.find("bux2"), std::string::npos) << "told of bus 2: " << line;
    }
    EXPECT_GT(lines, 0);

    // Bus 2 changed unheard: turned to, it is read again.
    term.sendKeys("6");
    ASSERT_NO_FATAL_FAILURE(waitForMainMenu());
    ASSERT_NO_FATAL_FAILURE(enterRoute(2));
    EXPECT_NE(term.screenText().find("1 A"), std::string::npos) << term.screenDump();
    EXPECT_NE(term.screenText().find("2 A"), std::string::npos) << term.screenDump();
}

TEST_F(BaseDeskTest, ConnectionNamesTheWindow) {
    ASSERT_NO_FATAL_FAILURE(openDesk());
    EXPECT_TRUE(term.waitUntil([&] {
        const auto named = station.server().query(
            "SELECT FROM pg_stat_activity WHERE application_name LIKE 'taquilla %@% pts/%'");
        return named && named->size() == 1;
    }));
}

TEST_F(BaseDeskTest, DeskRefusesASchemaNewerThanItKnows) {
    ASSERT_TRUE(station.server().execute("UPDATE taquilla.version SET version = 2"));
    const harness::PipedRun run =
        harness::runPiped(TAQUILLA_BINARY, {}, " 6 ", workDir(), deskEnvironment, serverDeadline);
    ASSERT_TRUE(run.end.has_value());
    EXPECT_EQ(run.end->exitCode, 1);
    EXPECT_EQ(run.errors, "taquilla: la base tiene el esquema taquilla version 2, mas nuevo que "
                          "el que conoce este programa (1)\n");
    EXPECT_EQ(run.output, "");
}

TEST_F(BaseDeskTest, DeskBackFromACutConnectionIsListedOnceAndBlocksNoNewDayOnceClosed) {
    // The proxy closes the desk's side and keeps the server's open: the old session stays.
    harness::CTcpProxy proxy(station.server().port());
    deskEnvironment["TAQUILLA_BASE"] =
        "host=127.0.0.1 port=" + std::to_string(proxy.port()) + " dbname=taquilla user=ana";
    ASSERT_NO_FATAL_FAILURE(openDesk());
    ASSERT_NO_FATAL_FAILURE(enterRoute(1));
    proxy.cut();
    ASSERT_TRUE(term.waitUntil(
        [&] { return field("SELECT count(*) FROM pg_stat_activity WHERE usename = 'ana'") == "2"; },
        serverDeadline));
    ASSERT_TRUE(term.waitUntil([&] { return term.row(24).empty(); }, serverDeadline));

    const auto office = [&](const std::vector<std::string>& args) {
        return harness::runPiped(TAQUILLA_BINARY, args, "", workDir(),
                                 {{"TAQUILLA_BASE", station.conninfo()}}, serverDeadline);
    };
    const harness::PipedRun listed = office({"--taquillas"});
    ASSERT_TRUE(listed.end.has_value());
    const std::string desk = "proceso " + std::to_string(term.pid()) + ",";
    const std::size_t first = listed.output.find(desk);
    EXPECT_NE(first, std::string::npos) << listed.output;
    EXPECT_EQ(listed.output.find(desk, first + 1), std::string::npos) << listed.output;

    ASSERT_NO_FATAL_FAILURE(leaveDesk());
    EXPECT_EQ(field("SELECT count(*) FROM pg_stat_activity WHERE usename = 'ana'"), "1");
    const harness::PipedRun newDay = office({"--nuevo-dia"});
    ASSERT_TRUE(newDay.end.has_value());
    EXPECT_EQ(newDay.end->exitCode, 0) << newDay.output << newDay.errors;
}

TEST_F(BaseDeskTest, OfficeReadsTheDayAndPutsItAwayOnlyWithEveryDeskClosed) {
    ASSERT_NO_FATAL_FAILURE(openDesk());
    ASSERT_NO_FATAL_FAILURE(enterRoute(1));
    ASSERT_NO_FATAL_FAILURE(sellSeat(4, "Ana", '1'));
    // As the base's owner: a clerk reads no day put away, and puts none away.
    const auto office = [&](const std::vector<std::string>& args) {
        return harness::runPiped(TAQUILLA_BINARY, args, "", workDir(),
                                 {{"TAQUILLA_BASE", station.conninfo()}}, serverDeadline);
    };
    constexpr char stationRow[] = ",central,bux1,Merida,1,0,0,0,0,0,150.00,0.00,150.00\r\n";
    const harness::PipedRun close = office({"--corte", "--csv"});
    ASSERT_TRUE(close.end.has_value());
    EXPECT_EQ(close.end->exitCode, 0) << close.errors;
    EXPECT_NE(close.output.find(stationRow), std::string::npos) << close.output;

    const harness::PipedRun refused = office({"--nuevo-dia"});
    ASSERT_TRUE(refused.end.has_value());
    EXPECT_EQ(refused.end->exitCode, 1);
    EXPECT_EQ(station.busText(1), busFileText(20, {{4, 'A', "150", 1, "Ana"}}));

    ASSERT_NO_FATAL_FAILURE(leaveDesk());
    const harness::PipedRun made = office({"--nuevo-dia"});
    ASSERT_TRUE(made.end.has_value());
    EXPECT_EQ(made.end->exitCode, 0) << made.errors;
    EXPECT_EQ(station.busText(1), busFileText(20));
    EXPECT_EQ(field("SELECT count(*) FROM taquilla.movimientos"), "0");
    // The day put away is still the day's close.
    const harness::PipedRun closeAfter = office({"--corte", "--csv"});
    ASSERT_TRUE(closeAfter.end.has_value());
    EXPECT_NE(closeAfter.output.find(stationRow), std::string::npos) << closeAfter.output;
}

} // namespace
