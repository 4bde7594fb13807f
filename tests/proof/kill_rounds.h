#pragma once

#include "desk_model.h"
#include "desk_test_fixture.h"
#include "store/route_table.h"
#include "terminal.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace model {

// Four desks at the route screen of one bus, two of them a round each typing a change the model
// allows up to its question, and killed at the loop's choosing. What the loop draws comes from
// its seed, and every failure names the seed and the last steps, so a run can be replayed.
class KillRoundsTest : public harness::DeskTest {
protected:
    // Bus 2: fifteen seats and quotas of 3 to 6, so races meet full quotas as well as taken seats.
    static constexpr int route = 2;
    static constexpr int deskCount = 4;

    // The loop's own seed and how long it runs, unless the environment names the seed or how
    // many rounds.
    struct Bounds {
        std::uint32_t seed;
        std::chrono::steady_clock::duration time;
        int mostRounds;
    };

    // The round's two desks, each at the question of its change.
    struct Round {
        int first;
        int second;
        harness::CTerminal& one;
        harness::CTerminal& other;
        Change firstChange;
        Change secondChange;
    };

    explicit KillRoundsTest(const Bounds& loopBounds) : bounds(loopBounds) {}

    void SetUp() override;

    static const store::Route& settings() { return store::routes()[route - 1]; }

    int draw(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); }
    bool chance(int percent) { return draw(1, 100) <= percent; }

    std::string trail() const;

    // True while the loop has rounds to go, counting the one it starts.
    [[nodiscard]] bool anotherRound();
    // Two desks drawn and their changes typed; the caller checks for a fatal failure first.
    [[nodiscard]] Round openRound();

    // The desk in the slot, open at the route screen.
    harness::CTerminal& deskAt(int slot);
    void kill(int slot);
    // Now and then a desk dies idle at its route screen.
    void maybeKillIdle(int slot);

    void apply(const Change& change);

    // The bytes hold the model, or the model with the change of a desk killed after its 's',
    // which the model then takes; landed tells which.
    void checkBusText(const std::string& holder, const std::string& bytes,
                      const std::optional<Change>& pending, bool& landed);

    // How a desk is started: the desk itself unless a loop wraps it.
    std::string deskProgram = TAQUILLA_BINARY;
    std::vector<std::string> deskArguments;

    std::uint32_t seed = 0;
    ModelBus seats;
    std::array<std::unique_ptr<harness::CTerminal>, deskCount> desks;
    std::vector<std::string> journal;
    int rounds = 0;
    int kills = 0;

private:
    // A change the model allows: a free seat sold with a type whose quota has room, or a sold
    // seat cancelled; now and then the seat the other desk of the round has chosen.
    Change pickChange(const std::optional<Change>& rival);
    // Types the change's dialogue up to its question.
    void askFor(harness::CTerminal& desk, const Change& change);

    Bounds bounds;
    std::mt19937 random;
    int exactRounds = 0;
    std::chrono::steady_clock::time_point until;
    int namesGiven = 0;
};

} // namespace model
