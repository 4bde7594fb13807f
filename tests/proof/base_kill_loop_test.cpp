// Four desks on a base, each at its own terminal, selling and cancelling seats of one bus, two at
// a time with their 's' sent together; desks are killed with SIGKILL at random moments, and now
// and then the server is stopped as a crash with the commits in flight, then started again.
// A commit is held in flight by a lock the test takes: on the bus's row, so that it waits before
// it reads the seats, or on the movements, so that it waits with its change sent. After every
// round each bus loads, the bus holds exactly the changes whose route screen came back or whose
// lost answer was told as made, and the movements replay to the seats.

#include "base_station.h"
#include "bus/ticket_type.h"
#include "desk_model.h"
#include "desk_test_fixture.h"
#include "process_watch.h"
#include "store/route_table.h"
#include "terminal.h"

#include <array>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <gtest/gtest.h>
#include <iostream>
#include <libpq-fe.h>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

using namespace model;

namespace {

using harness::CTerminal;
using std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr std::uint32_t defaultSeed = 2424;
constexpr auto loopTime = 25s;
constexpr int mostRounds = 150;
constexpr int deskCount = 4;
// Bus 2: fifteen seats and quotas of 3 to 6, so races meet full quotas as well as taken seats.
constexpr int route = 2;
// A server's stop and start and the desks finding it again, on a machine running tests in
// parallel.
constexpr harness::milliseconds serverDeadline{30000};

constexpr char outageLine[] =
    "sin conexion con la base de datos; no se vende ni se cancela hasta que vuelva";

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

class BaseKillLoopTest : public harness::DeskTest {
protected:
    void SetUp() override {
        DeskTest::SetUp();
        station.makeOrSkip();
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        deskEnvironment["TAQUILLA_BASE"] = station.conninfo();
        seed = chosenSeed(defaultSeed);
        random.seed(seed);
        RecordProperty("seed", std::to_string(seed));
        seats.resize(static_cast<std::size_t>(settings().capacity));
    }

    static const store::Route& settings() { return store::routes()[route - 1]; }

    int draw(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); }
    bool chance(int percent) { return draw(1, 100) <= percent; }

    std::string trail() const {
        std::string text = "seed " + std::to_string(seed) + ", last steps:";
        for (std::size_t i = journal.size() > 20 ? journal.size() - 20 : 0; i < journal.size();
             ++i) {
            text += "\n  " + journal[i];
        }
        return text;
    }

    // The desk in the slot, open at the route screen with the base in reach.
    CTerminal& deskAt(int slot) {
        std::unique_ptr<CTerminal>& desk = desks[static_cast<std::size_t>(slot)];
        if (!desk) {
            journal.push_back("start desk " + std::to_string(slot));
            desk = std::make_unique<CTerminal>();
            desk->start(TAQUILLA_BINARY, {}, workDir(), deskEnvironment);
            EXPECT_TRUE(desk->waitForText(texts::startUpPrompt)) << trail();
            desk->sendKeys("\r");
            waitForMainMenu(*desk);
            enterRoute(*desk, route);
        }
        return *desk;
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

    void kill(int slot) {
        journal.push_back("kill desk " + std::to_string(slot));
        std::unique_ptr<CTerminal>& desk = desks[static_cast<std::size_t>(slot)];
        desk->signal(SIGKILL);
        const auto end = desk->waitForExit();
        ASSERT_TRUE(end.has_value() && end->signal == SIGKILL) << trail();
        desk.reset();
    }

    // A change the model allows: a free seat sold with a type whose quota has room, or a sold
    // seat cancelled; now and then the seat the other desk of the round has chosen.
    Change pickChange(const std::optional<Change>& rival) {
        if (rival && chance(40)) {
            return *rival;
        }
        std::vector<int> sold;
        std::vector<int> free;
        std::array<int, bus::ticketTypes.size()> soldOfType{};
        for (std::size_t k = 0; k < seats.size(); ++k) {
            (seats[k].sold ? sold : free).push_back(static_cast<int>(k) + 1);
            soldOfType[static_cast<std::size_t>(seats[k].type)] += seats[k].sold ? 1 : 0;
        }
        if (free.empty() || (!sold.empty() && chance(35))) {
            return {route,
                    sold[static_cast<std::size_t>(draw(0, static_cast<int>(sold.size()) - 1))],
                    {}};
        }
        std::vector<int> types;
        for (std::size_t type = 0; type < bus::ticketTypes.size(); ++type) {
            const int quota = bus::quotaOf(settings().quotas, bus::ticketTypes[type])
                                  .value_or(settings().capacity);
            if (soldOfType[type] < quota) {
                types.push_back(static_cast<int>(type));
            }
        }
        const int seat = free[static_cast<std::size_t>(draw(0, static_cast<int>(free.size()) - 1))];
        const int type =
            types[static_cast<std::size_t>(draw(0, static_cast<int>(types.size()) - 1))];
        return {route, seat, {true, type, "Pasajero" + std::to_string(++namesGiven)}};
    }

    // Types the change's dialogue up to its question.
    void askFor(CTerminal& desk, const Change& change) {
        journal.push_back(std::string(change.after.sold ? "sell " : "cancel ") +
                          std::to_string(change.seat));
        if (change.after.sold) {
            const char key = bus::ticketTypes[static_cast<std::size_t>(change.after.type)].key;
            ASSERT_NO_FATAL_FAILURE(
                chooseTicket(desk, change.seat, change.after.name, std::string(1, key)))
                << trail();
        } else {
            desk.sendKeys("2");
            ASSERT_TRUE(desk.waitForText(texts::seatPrompt)) << trail();
            desk.sendLine(std::to_string(change.seat));
        }
        ASSERT_TRUE(desk.waitForText(texts::answerHint)) << trail();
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

    void apply(const Change& change) {
        seats[static_cast<std::size_t>(change.seat - 1)] = change.after;
    }

    // The seats as the base's movements give them, replayed in the order they were made from
    // the empty bus.
    ModelBus movementSeats() {
        const auto rows = station.server().query(
            "SELECT operacion, asiento, tipo, pasajero FROM taquilla.movimientos WHERE camion = "
            "'bux" +
            std::to_string(route) + "' ORDER BY numero");
        EXPECT_TRUE(rows.has_value()) << station.server().problem();
        ModelBus replayed(seats.size());
        for (const std::vector<std::string>& row :
             rows.value_or(std::vector<std::vector<std::string>>{})) {
            ModelSeat& seat = replayed[static_cast<std::size_t>(std::stoi(row[1]) - 1)];
            seat = {};
            if (row[0] == "venta") {
                const auto type = std::string("AEMNI").find(row[2].front());
                seat = {true, static_cast<int>(type), row[3]};
            }
        }
        return replayed;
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
        if (bytes != fileTextOf(seats, settings())) {
            ASSERT_TRUE(pending.has_value()) << "the base holds:\n"
                                             << bytes << "where the model gives:\n"
                                             << fileTextOf(seats, settings()) << trail();
            ModelBus changed = seats;
            changed[static_cast<std::size_t>(pending->seat - 1)] = pending->after;
            ASSERT_EQ(bytes, fileTextOf(changed, settings())) << trail();
            apply(*pending);
        }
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
    std::uint32_t seed = defaultSeed;
    std::mt19937 random;
    ModelBus seats;
    std::array<std::unique_ptr<CTerminal>, deskCount> desks;
    std::vector<std::string> journal;
    int namesGiven = 0;
};

TEST_F(BaseKillLoopTest, DesksAndTheServerKilledNeverSellASeatTwiceNorLoseAConfirmedChange) {
    runRounds();
}

void BaseKillLoopTest::runRounds() {
    const int exactRounds = chosenRunCount();
    const auto until = steady_clock::now() + loopTime;
    int rounds = 0;
    int made = 0;
    int refused = 0;
    int kills = 0;
    int serverStops = 0;
    int toldAfter = 0;
    const auto goOn = [&] {
        return exactRounds > 0 ? rounds < exactRounds
                               : rounds < mostRounds && steady_clock::now() < until;
    };
    while (goOn()) {
        ++rounds;
        const int first = draw(0, deskCount - 1);
        const int second = (first + draw(1, deskCount - 1)) % deskCount;
        CTerminal& one = deskAt(first);
        CTerminal& other = deskAt(second);
        ASSERT_FALSE(HasFatalFailure()) << trail();
        const Change firstChange = pickChange(std::nullopt);
        const Change secondChange = pickChange(firstChange);
        ASSERT_NO_FATAL_FAILURE(askFor(one, firstChange));
        ASSERT_NO_FATAL_FAILURE(askFor(other, secondChange));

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
            ASSERT_NO_FATAL_FAILURE(kill(second));
            ++kills;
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
            pending = secondChange;
            ASSERT_NO_FATAL_FAILURE(kill(second));
            ++kills;
        } else {
            settle(other, fromOther, secondChange);
        }
        settle(one, fromOne, firstChange);
        ASSERT_FALSE(HasFailure()) << trail();
        if (stopServer) {
            ASSERT_NO_FATAL_FAILURE(waitForEveryDeskBack(one));
        }
        ASSERT_NO_FATAL_FAILURE(checkBase(pending));
        // Now and then a desk dies idle at its route screen.
        if (chance(15)) {
            ASSERT_NO_FATAL_FAILURE(kill(first));
            ++kills;
        }
    }
    std::cout << "[ base kill loop ] seed " << seed << ": " << rounds << " rounds, " << made
              << " changes made, " << refused << " refused or not made, " << kills << " kills, "
              << serverStops << " server stops, " << toldAfter << " lost answers told" << std::endl;
}

} // namespace
