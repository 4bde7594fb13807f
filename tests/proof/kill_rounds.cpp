/*
 * Runs the rounds of a test that kills desk processes and checks what they leave behind against a
 * model. A round draws two different desks, starts those whose slot is empty, and brings each to
 * the question of its change without answering it. The seats vector is the model: changes are
 * picked from it, and it moves only when apply takes a change. Picks and odds all draw on one
 * seeded generator, so adding or reordering a draw changes what a given seed replays.
 */
#include "kill_rounds.h"

#include "bus/ticket_type.h"

#include <csignal>

namespace model {

using harness::CTerminal;
using std::chrono::steady_clock;

void KillRoundsTest::SetUp() {
    DeskTest::SetUp();
    seed = chosenSeed(bounds.seed);
    random.seed(seed);
    RecordProperty("seed", std::to_string(seed));
    exactRounds = chosenRunCount();
    seats.resize(static_cast<std::size_t>(settings().capacity));
}

std::string KillRoundsTest::trail() const {
    std::string text = "seed " + std::to_string(seed) + ", last steps:";
    // With 25 entries the loop starts at 5. The size test comes first because an unsigned
    // subtraction would wrap on a shorter journal.
    for (std::size_t i = journal.size() > 20 ? journal.size() - 20 : 0; i < journal.size(); ++i) {
        text += "\n  " + journal[i];
    }
    return text;
}

bool KillRoundsTest::anotherRound() {
    const auto now = steady_clock::now();
    // The deadline counts from the first call, so time spent in SetUp is not charged to the loop.
    if (rounds == 0) {
        until = now + bounds.time;
    }
    // A positive exactRounds overrides both the time limit and mostRounds.
    const bool more =
        exactRounds > 0 ? rounds < exactRounds : rounds < bounds.mostRounds && now < until;
    rounds += more ? 1 : 0;
    return more;
}

KillRoundsTest::Round KillRoundsTest::openRound() {
    const int first = draw(0, deskCount - 1);
    // An offset of 1 to 3 modulo 4 can never give first again: first 2 with offset 3 gives slot 1.
    const int second = (first + draw(1, deskCount - 1)) % deskCount;
    CTerminal& one = deskAt(first);
    CTerminal& other = deskAt(second);
    if (HasFatalFailure()) {
        return {first, second, one, other, {}, {}};
    }
    const Change firstChange = pickChange(std::nullopt);
    // Neither change has been applied yet, so both picks see the same model and may compete for
    // one seat or the last place of a quota.
    const Change secondChange = pickChange(firstChange);
    askFor(one, firstChange);
    if (!HasFatalFailure()) {
        askFor(other, secondChange);
    }
    return {first, second, one, other, firstChange, secondChange};
}

CTerminal& KillRoundsTest::deskAt(int slot) {
    std::unique_ptr<CTerminal>& desk = desks[static_cast<std::size_t>(slot)];
    if (!desk) {
        journal.push_back("start desk " + std::to_string(slot));
        desk = std::make_unique<CTerminal>();
        desk->start(deskProgram, deskArguments, workDir(), deskEnvironment);
        // A gtest ASSERT needs a function returning void, so this one can only be an EXPECT.
        EXPECT_TRUE(desk->waitForText(texts::startUpPrompt)) << trail();
        desk->sendKeys("\r");
        waitForMainMenu(*desk);
        enterRoute(*desk, route);
    }
    return *desk;
}

void KillRoundsTest::kill(int slot) {
    journal.push_back("kill desk " + std::to_string(slot));
    std::unique_ptr<CTerminal>& desk = desks[static_cast<std::size_t>(slot)];
    desk->signal(SIGKILL);
    const auto end = desk->waitForExit();
    // A desk that had already ended by itself fails here, since its end would not carry SIGKILL.
    ASSERT_TRUE(end.has_value() && end->signal == SIGKILL) << trail();
    // This destroys the terminal, so references from deskAt or a Round to this slot must not be
    // used afterwards. The next deskAt starts a new desk.
    desk.reset();
    ++kills;
}

void KillRoundsTest::maybeKillIdle(int slot) {
    if (chance(15)) {
        kill(slot);
    }
}

void KillRoundsTest::apply(const Change& change) {
    seats[static_cast<std::size_t>(change.seat - 1)] = change.after;
}

void KillRoundsTest::checkBusText(const std::string& holder, const std::string& bytes,
                                  const std::optional<Change>& pending, bool& landed) {
    // Cleared first, so a failed assertion below also leaves it false.
    landed = false;
    if (bytes == fileTextOf(seats, settings())) {
        return;
    }
    ASSERT_TRUE(pending.has_value()) << "the " << holder << " holds:\n"
                                     << bytes << "where the model gives:\n"
                                     << fileTextOf(seats, settings()) << trail();
    ASSERT_EQ(bytes, fileTextOf(withChange(seats, *pending), settings())) << trail();
    apply(*pending);
    landed = true;
}

Change KillRoundsTest::pickChange(const std::optional<Change>& rival) {
    // The rival's change is copied whole, passenger name included.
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
    // A full bus forces a cancellation and an empty one forces a sale; otherwise 35 in 100 picks
    // cancel.
    if (free.empty() || (!sold.empty() && chance(35))) {
        return {
            route, sold[static_cast<std::size_t>(draw(0, static_cast<int>(sold.size()) - 1))], {}};
    }
    std::vector<int> types;
    for (std::size_t type = 0; type < bus::ticketTypes.size(); ++type) {
        // A type without a quota gets the capacity as its limit, which its sales cannot reach
        // while a seat is free.
        const int quota =
            bus::quotaOf(settings().quotas, bus::ticketTypes[type]).value_or(settings().capacity);
        if (soldOfType[type] < quota) {
            types.push_back(static_cast<int>(type));
        }
    }
    const int seat = free[static_cast<std::size_t>(draw(0, static_cast<int>(free.size()) - 1))];
    const int type = types[static_cast<std::size_t>(draw(0, static_cast<int>(types.size()) - 1))];
    // The running number gives each newly picked sale its own name, so the file's text tells two
    // sales of one seat apart.
    return {route, seat, {true, type, "Pasajero" + std::to_string(++namesGiven)}};
}

void KillRoundsTest::askFor(CTerminal& desk, const Change& change) {
    // Logged before any key is sent, so the trail of a failed step includes that step.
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

} // namespace model
