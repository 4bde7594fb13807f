// Four desks on a base, each at its own terminal, selling and cancelling seats of one bus, two at
// a time with their 's' sent together; desks are killed with SIGKILL at random moments, and now
// and then the server is stopped as a crash with the commits in flight, then started again.
// A commit is held in flight by a lock the test takes: on the bus's row, so that it waits before
// it reads the seats, or on the movements, so that it waits with its change sent. After every
// round each bus loads, the bus holds exactly the changes whose route screen came back or whose
// lost answer was told as made, and the movements replay to the seats.

#include "base_station.h"
#include "desk_model.h"
#include "kill_rounds.h"
#include "process_watch.h"
#include "store/route_table.h"
#include "terminal.h"

#include <chrono>
#include <gtest/gtest.h>
#include <iostream>
#include <libpq-fe.h>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using namespace model;

namespace {

using harness::CTerminal;
using namespace std::chrono_literals;
using harness::outageLine;
using harness::serverDeadline;

const char* const refusals[] = {texts::seatTaken,
                                texts::seatAlreadyFree,
                                "promocion estudiante llena",
                                "promocion maestro llena",
                                "promocion ni\xC3\xB1o llena",
                                "promocion insen llena",
                                texts::busBusy};

// Where the server's stop finds the round's commits.
enum class Hold {
    none,      // wherever they are
    busRow,    // waiting for the bus's row, before anything is read or written
    movements, // waiting to write the movement, the COMMIT sent behind it
};

// How a desk's 's' ended.
enum class Outcome { made, refused, notMade, toldMade, toldNotMade };

// A session of the test's own that holds a lock until the server stops under it.
class CHeldLock {
public:
    CHeldLock(const std::string& conninfo, const std::string& lockSql)
        : connection(PQconnectdb(conninfo.c_str())) {
        PGresult* locked = PQexec(connection, ("BEGIN; " + lockSql).c_str());
        held =
            PQresultStatus(locked) == PGRES_TUPLES_OK || PQresultStatus(locked) == PGRES_COMMAND_OK;
        PQclear(locked);
    }
    ~CHeldLock() { PQfinish(connection); }
    CHeldLock(const CHeldLock&) = delete;
    CHeldLock& operator=(const CHeldLock&) = delete;

    bool isHeld() const { return held; }

private:
    PGconn* connection;
    bool held = false;
};

class BaseKillLoopTest : public KillRoundsTest {
protected:
    BaseKillLoopTest() : KillRoundsTest({2424, 25s, 150}) {}

    void SetUp() override {
        KillRoundsTest::SetUp();
        station.makeOrSkip();
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        deskEnvironment["TAQUILLA_BASE"] = station.conninfo();
    }

    // After the server's start: every desk open has its session again, and its route screen
    // says nothing of an outage.
    void waitForEveryDeskBack(CTerminal& watched) {
        int open = 0;
        for (const std::unique_ptr<CTerminal>& desk : desks) {
            open += desk ? 1 : 0;
        }
        ASSERT_TRUE(harness::eventually(watched, [&] {
            const auto rows = station.server().query(
                "SELECT count(*) FROM pg_stat_activity WHERE application_name LIKE 'taquilla %'");
            return rows && rows->size() == 1 && rows->front().front() == std::to_string(open);
        })) << trail();
        for (const std::unique_ptr<CTerminal>& desk : desks) {
            if (desk) {
                ASSERT_NO_FATAL_FAILURE(waitForRouteScreen(*desk));
                ASSERT_TRUE(desk->waitUntil(
                    [&] { return desk->screenText().find(outageLine) == std::string::npos; },
                    serverDeadline))
                    << trail() << desk->screenDump();
            }
        }
    }

    // A desk whose 's' has an answer on its screen: the route screen back, a refusal, the
    // change not made, or not known.
    static bool answered(const CTerminal& desk, std::size_t from) {
        const std::string said = desk.bytesSince(from);
        for (const char* end : {texts::routeMenuPrompt, texts::saleNotMade,
                                texts::cancellationNotMade, texts::changeUnknown}) {
            if (said.find(end) != std::string::npos) {
                return true;
            }
        }
        for (const char* refusal : refusals) {
            if (said.find(refusal) != std::string::npos) {
                return true;
            }
        }
        return false;
    }

    // Answers the message the desk shows, and waits for the route screen drawn after it.
    void answerMessage(CTerminal& desk) {
        const std::size_t from = desk.mark();
        desk.sendKeys(" ");
        EXPECT_TRUE(desk.waitUntil([&] {
            return desk.bytesSince(from).find(texts::routeMenuPrompt) != std::string::npos;
        })) << trail()
            << desk.screenDump();
        waitForRouteScreen(desk);
    }

    // After the desk's 's': how it ended, every message answered and the route screen back. A
    // lost answer is waited for until the desk tells it.
    Outcome outcomeOf(CTerminal& desk, std::size_t from) {
        const bool ended = desk.waitUntil([&] { return answered(desk, from); }, serverDeadline);
        EXPECT_TRUE(ended) << "no answer to the 's'\n" << trail() << desk.screenDump();
        const std::string said = desk.bytesSince(from);
        const auto saw = [&](const char* text) { return said.find(text) != std::string::npos; };
        if (saw(texts::changeUnknown)) {
            const std::size_t fromMessage = desk.mark();
            desk.sendKeys(" ");
            const std::string made = "bux" + std::to_string(route) + " si se hizo";
            const std::string notMade = "bux" + std::to_string(route) + " no se hizo";
            const auto told = [&] {
                const std::string now = desk.bytesSince(fromMessage);
                return now.find(made) != std::string::npos ||
                       now.find(notMade) != std::string::npos;
            };
            EXPECT_TRUE(desk.waitUntil(told, serverDeadline)) << trail() << desk.screenDump();
            const bool wasMade = desk.bytesSince(fromMessage).find(made) != std::string::npos;
            answerMessage(desk);
            journal.push_back(wasMade ? "  told made" : "  told not made");
            return wasMade ? Outcome::toldMade : Outcome::toldNotMade;
        }
        if (saw(texts::saleNotMade) || saw(texts::cancellationNotMade)) {
            answerMessage(desk);
            journal.push_back("  not made");
            return Outcome::notMade;
        }
        if (!saw(texts::routeMenuPrompt)) {
            answerMessage(desk);
            journal.push_back("  refused");
            return Outcome::refused;
        }
        waitForRouteScreen(desk);
        journal.push_back("  made");
        return Outcome::made;
    }

    // The seats as the base's movements give them, replayed in the order they were made from
    // the empty bus.
    ModelBus movementSeats() {
        const auto rows = station.server().query(
            "SELECT operacion, asiento, tipo, pasajero FROM taquilla.movimientos WHERE camion = "
            "'bux" +
            std::to_string(route) + "' ORDER BY numero");
        EXPECT_TRUE(rows.has_value()) << station.server().problem();
        std::vector<Movement> movements;
        for (const std::vector<std::string>& row :
             rows.value_or(std::vector<std::vector<std::string>>{})) {
            movements.push_back({row[0], std::stoi(row[1]), row[2].front(), row[3]});
        }
        return replayed(seats.size(), movements);
    }

    // Every bus loads; the round's bus is the model, or the model with the change of a desk
    // killed after its 's'; its movements replay to its seats.
    void checkBase(const std::optional<Change>& pending) {
        for (int other = 1; other <= 5; ++other) {
            const std::string bytes = station.busText(other);
            ASSERT_TRUE(loadsWhole(store::routes()[static_cast<std::size_t>(other - 1)], bytes))
                << bytes << trail();
        }
        const std::string bytes = station.busText(route);
        bool landed = false;
        ASSERT_NO_FATAL_FAILURE(checkBusText("base", bytes, pending, landed));
        ASSERT_EQ(fileTextOf(movementSeats(), settings()), bytes) << trail();
    }

    // The lock that holds the round's commits where the server's stop is to find them.
    std::unique_ptr<CHeldLock> holdCommits(Hold hold) {
        const std::string bus = "'bux" + std::to_string(route) + "'";
        switch (hold) {
        case Hold::none:
            break;
        case Hold::busRow:
            journal.push_back("  commits held at the bus's row");
            return std::make_unique<CHeldLock>(
                station.conninfo(),
                "SELECT FROM taquilla.camiones WHERE camion = " + bus + " FOR UPDATE");
        case Hold::movements:
            journal.push_back("  commits held at the movements");
            return std::make_unique<CHeldLock>(station.conninfo(),
                                               "LOCK TABLE taquilla.movimientos IN SHARE MODE");
        }
        return nullptr;
    }

    // Desks' sessions waiting for a lock.
    int waitingCommits() {
        const auto rows = station.server().query(
            "SELECT count(*) FROM pg_stat_activity WHERE wait_event_type = 'Lock' AND "
            "application_name LIKE 'taquilla %'");
        return rows && rows->size() == 1 ? std::stoi(rows->front().front()) : -1;
    }

    void stopAndStartTheServer() {
        journal.push_back("  the server stops");
        ASSERT_TRUE(station.server().stopImmediately()) << station.server().problem() << trail();
        ASSERT_TRUE(station.server().startAgain()) << station.server().problem() << trail();
    }

    void runRounds();

    harness::CBaseStation station;
};

TEST_F(BaseKillLoopTest, DesksAndTheServerKilledNeverSellASeatTwiceNorLoseAConfirmedChange) {
    runRounds();
}

void BaseKillLoopTest::runRounds() {
    int made = 0;
    int refused = 0;
    int serverStops = 0;
    int toldAfter = 0;
    while (anotherRound()) {
        const Round round = openRound();
        ASSERT_FALSE(HasFatalFailure()) << trail();
        CTerminal& one = round.one;
        CTerminal& other = round.other;

        // Now and then the server stops under the round's commits, and no desk is killed.
        const bool stopServer = chance(20);
        const Hold hold = stopServer ? static_cast<Hold>(draw(0, 2)) : Hold::none;
        const std::unique_ptr<CHeldLock> held = holdCommits(hold);
        ASSERT_TRUE(held == nullptr || held->isHeld()) << trail();
        const std::size_t fromOne = one.mark();
        const std::size_t fromOther = other.mark();
        const bool killedAsking = !stopServer && chance(10);
        if (killedAsking) {
            journal.push_back("  killed at the question");
            ASSERT_NO_FATAL_FAILURE(kill(round.second));
        }
        one.sendKeys("s");
        if (!killedAsking) {
            other.sendKeys("s");
        }
        if (hold != Hold::none) {
            // Each commit waits for the lock, or was refused before it needed it.
            ASSERT_TRUE(harness::eventually(one, [&] {
                return waitingCommits() + (answered(one, fromOne) ? 1 : 0) +
                           (answered(other, fromOther) ? 1 : 0) ==
                       2;
            })) << trail();
        }
        if (stopServer) {
            ++serverStops;
            ASSERT_NO_FATAL_FAILURE(stopAndStartTheServer());
        }
        std::optional<Change> pending;
        const auto settle = [&](CTerminal& desk, std::size_t from, const Change& change) {
            const Outcome outcome = outcomeOf(desk, from);
            const bool landed = outcome == Outcome::made || outcome == Outcome::toldMade;
            landed ? ++made : ++refused;
            toldAfter += outcome == Outcome::toldMade || outcome == Outcome::toldNotMade ? 1 : 0;
            if (landed) {
                apply(change);
            }
            // Held at the bus's row, nothing was sent; held at the movements, the change never
            // went in, and the lost answer is told so.
            if (hold == Hold::busRow) {
                EXPECT_TRUE(outcome == Outcome::notMade || outcome == Outcome::refused) << trail();
            } else if (hold == Hold::movements) {
                EXPECT_FALSE(landed) << trail();
            }
        };
        if (killedAsking) {
            // Nothing of its change may land.
        } else if (!stopServer && chance(25)) {
            // Killed right after its answer: its change may have landed or not.
            pending = round.secondChange;
            ASSERT_NO_FATAL_FAILURE(kill(round.second));
        } else {
            settle(other, fromOther, round.secondChange);
        }
        settle(one, fromOne, round.firstChange);
        ASSERT_FALSE(HasFailure()) << trail();
        if (stopServer) {
            ASSERT_NO_FATAL_FAILURE(waitForEveryDeskBack(one));
        }
        ASSERT_NO_FATAL_FAILURE(checkBase(pending));
        ASSERT_NO_FATAL_FAILURE(maybeKillIdle(round.first));
    }
    std::cout << "[ base kill loop ] seed " << seed << ": " << rounds << " rounds, " << made
              << " changes made, " << refused << " refused or not made, " << kills << " kills, "
              << serverStops << " server stops, " << toldAfter << " lost answers told" << std::endl;
}

} // namespace
