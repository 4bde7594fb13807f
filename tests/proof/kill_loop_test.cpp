// The desk killed with SIGKILL at random moments of a day of sales and cancellations, started
// again, over and over. After every kill each bus file must load whole and hold exactly the
// changes the clerk saw confirmed: the answer 's' sent and the route screen back. A change whose
// 's' went out just before the kill may be in the files or not, but nothing else may.

#include "bus/bus.h"
#include "bus/ticket_type.h"
#include "desk_model.h"
#include "desk_test_fixture.h"
#include "store/route_table.h"
#include "stream_capture.h"
#include "terminal.h"
#include "terminal_test_fixture.h"

#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <iostream>
#include <memory>
#include <optional>
#include <poll.h>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <sys/inotify.h>
#include <unistd.h>
#include <vector>

using namespace bus;
using namespace store;

using namespace model;

namespace {

using harness::CTerminal;
using std::chrono::steady_clock;
using namespace std::chrono_literals;

// Replays the same day on every machine; another seed can be tried through the environment.
constexpr std::uint32_t defaultSeed = 1729;
// Bounded both ways, so a slow machine ends in time and a fast one does not run on.
constexpr auto loopTime = 6s;
constexpr int mostRuns = 150;
constexpr int mostChangesPerRun = 6;
// A save the desk was asked for shows in the folder well within this.
constexpr auto saveDeadline = 2000ms;

// Writes to the bus files, as the kernel reports them: a save creates, writes, renames or
// truncates one, however it goes about it, so a count of these lands a kill inside the saves.
// A machine whose inotify instances are used up (by other tests' desks, say) gives no watch: the
// kills then land without it, a little less precisely, and the run says why.
class CFolderWatch {
public:
    explicit CFolderWatch(const std::string& folder)
        : descriptor(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        if (descriptor < 0 || inotify_add_watch(descriptor, folder.c_str(),
                                                IN_CREATE | IN_MODIFY | IN_MOVED_TO) < 0) {
            const int error = errno;
            std::cout << "[ kill loop ] cannot watch " << folder << ": " << std::strerror(error)
                      << " (errno " << error << "); this kill lands without the watch" << std::endl;
        }
    }
    ~CFolderWatch() {
        if (descriptor >= 0) {
            close(descriptor);
        }
    }
    CFolderWatch(const CFolderWatch&) = delete;
    CFolderWatch& operator=(const CFolderWatch&) = delete;

    // Waits until count writes have been seen since the watch began.
    bool waitForWrites(int count, std::chrono::milliseconds deadline) {
        if (descriptor < 0) {
            return false;
        }
        const auto until = steady_clock::now() + deadline;
        while (writes < count) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(until - steady_clock::now());
            if (left.count() <= 0) {
                return false;
            }
            pollfd watched{descriptor, POLLIN, 0};
            if (poll(&watched, 1, static_cast<int>(left.count())) > 0) {
                readEvents();
            }
        }
        return true;
    }

private:
    void readEvents() {
        alignas(inotify_event) char buffer[4096];
        for (;;) {
            const ssize_t got = read(descriptor, buffer, sizeof buffer);
            if (got <= 0) {
                return;
            }
            for (ssize_t at = 0; at < got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                // The lock file is not a bus file.
                if (event->len > 0 && std::string_view(event->name).starts_with("bux")) {
                    ++writes;
                }
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
    }

    int descriptor;
    int writes = 0;
};

// Where in a run the desk is killed.
enum class Moment {
    startingUp,       // before the main menu
    midDialogue,      // somewhere in a sale's or a cancellation's dialogue, before its answer
    rightAfterAnswer, // the moment 's' has gone out
    whileSaving,      // as the desk's save of the change starts or lands
    afterRouteScreen, // the change confirmed, the route screen back
    duringShutdown,   // among the five saves after the clerk leaves
    atFarewell,       // everything saved, the farewell on screen
    leavingNormally,  // not killed: the clerk leaves and the desk ends
    copyingDamage,    // while the start-up copies a damaged bus file aside
};

constexpr std::array<const char*, 9> momentNames{
    "starting up",     "mid-dialogue",           "right after 's'",
    "while saving",    "after the route screen", "during the shutdown",
    "at the farewell", "leaving normally",       "copying a damaged file",
};

class KillLoopTest : public harness::TerminalTest {
protected:
    void SetUp() override {
        harness::TerminalTest::SetUp();
        seed = chosenSeed(defaultSeed);
        random.seed(seed);
        std::cout << "[ kill loop ] seed " << seed << " (" << seedVariable << " replays another)"
                  << std::endl;
        RecordProperty("seed", std::to_string(seed));
        for (const Route& route : routes()) {
            model.emplace_back(static_cast<std::size_t>(route.capacity));
        }
    }

    int draw(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); }
    bool chance(int percent) { return draw(1, 100) <= percent; }

    void note(const std::string& step) { journal.push_back(step); }
    std::string lastSteps() const {
        std::string text = "seed " + std::to_string(seed) + ", last steps:";
        const std::size_t from = journal.size() > 30 ? journal.size() - 30 : 0;
        for (std::size_t i = from; i < journal.size(); ++i) {
            text += "\n  " + journal[i];
        }
        return text + "\n" + (desk ? desk->screenDump() : std::string());
    }

    void waitFor(const std::string& text) {
        ASSERT_TRUE(desk->waitForText(text)) << "waiting for \"" << text << "\"\n" << lastSteps();
    }

    void startDeskRun() {
        desk = std::make_unique<CTerminal>();
        desk->start(TAQUILLA_BINARY, {}, workDir());
        currentRoute = 0;
    }

    void firstRun() {
        startDeskRun();
        note("first run");
        ASSERT_NO_FATAL_FAILURE(waitFor(texts::startUpPrompt));
        desk->sendKeys("\r");
        ASSERT_NO_FATAL_FAILURE(waitFor(texts::firstRunEnd));
        desk->sendKeys("\r");
        const auto end = desk->waitForExit();
        ASSERT_TRUE(end && end->exitCode == 0) << lastSteps();
    }

    void reachMainMenu() {
        ASSERT_NO_FATAL_FAILURE(waitFor(texts::startUpPrompt));
        desk->sendKeys("\r");
        ASSERT_NO_FATAL_FAILURE(waitFor(texts::mainMenuPrompt));
        // A save cut short by the last kill leaves its temporary file; the start sweeps it.
        const auto leftovers = strayFiles(workDir(), ".tmp-");
        ASSERT_TRUE(leftovers.empty()) << leftovers.front() << " outlived the start\n"
                                       << lastSteps();
    }

    void enterRoute(int route) {
        if (currentRoute == route) {
            return;
        }
        if (currentRoute != 0) {
            desk->sendKeys("6");
            ASSERT_NO_FATAL_FAILURE(waitFor(texts::mainMenuPrompt));
        }
        note("route " + std::to_string(route));
        desk->sendKeys(std::to_string(route));
        ASSERT_NO_FATAL_FAILURE(waitFor(texts::continuePrompt));
        desk->sendKeys("s");
        ASSERT_NO_FATAL_FAILURE(waitFor(texts::routeMenuPrompt));
        currentRoute = route;
    }

    // A change the model allows on a random bus: a sale of a free seat with a type whose quota
    // has room, or a cancellation of a sold seat.
    Change pickChange() {
        const int route = currentRoute != 0 && chance(60) ? currentRoute : draw(1, 5);
        const ModelBus& seats = model[route - 1];
        std::vector<int> sold;
        std::vector<int> free;
        std::array<int, ticketTypes.size()> soldOfType{};
        for (std::size_t k = 0; k < seats.size(); ++k) {
            (seats[k].sold ? sold : free).push_back(static_cast<int>(k) + 1);
            soldOfType[seats[k].type] += seats[k].sold ? 1 : 0;
        }
        if (free.empty() || (!sold.empty() && chance(35))) {
            return Change{route, sold[draw(0, static_cast<int>(sold.size()) - 1)], {}};
        }
        std::vector<int> types;
        for (int type = 0; type < static_cast<int>(ticketTypes.size()); ++type) {
            const Route& settings = routes()[route - 1];
            if (soldOfType[type] <
                quotaOf(settings.quotas, ticketTypes[type]).value_or(settings.capacity)) {
                types.push_back(type);
            }
        }
        const int seat = free[draw(0, static_cast<int>(free.size()) - 1)];
        const int type = types[draw(0, static_cast<int>(types.size()) - 1)];
        return Change{route, seat, {true, type, "Pasajero" + std::to_string(++namesGiven)}};
    }

    // Types the dialogue of a change up to its confirmation question, or stops after `steps`
    // of its answers when that comes first. Answers whether the question is on screen.
    bool typeDialogue(const Change& change, int steps) {
        const bool sale = change.after.sold;
        note(std::string(sale ? "sell" : "cancel") + " seat " + std::to_string(change.seat) +
             (sale ? std::string(" as ") + ticketTypes[change.after.type].letter + " to " +
                         change.after.name
                   : std::string()) +
             " on route " + std::to_string(change.route));
        std::vector<std::pair<std::string, std::string>> answers{
            {sale ? "1" : "2", texts::seatPrompt},
            {std::to_string(change.seat) + "\r", sale ? texts::namePrompt : texts::answerHint}};
        if (sale) {
            answers.emplace_back(change.after.name + "\r", harness::lastTicketType);
            answers.emplace_back(std::string(1, ticketTypes[change.after.type].key),
                                 texts::answerHint);
        }
        for (int step = 0; step < static_cast<int>(answers.size()); ++step) {
            if (step == steps) {
                note("  stopped after " + std::to_string(step) + " answers");
                return false;
            }
            desk->sendKeys(answers[step].first);
            if (!desk->waitForText(answers[step].second)) {
                ADD_FAILURE() << "waiting for \"" << answers[step].second << "\"\n" << lastSteps();
                return false;
            }
        }
        return true;
    }

    void apply(const Change& change) { model[change.route - 1][change.seat - 1] = change.after; }

    // A whole change, confirmed or declined, with the route screen back.
    void makeChange() {
        const Change change = pickChange();
        ASSERT_NO_FATAL_FAILURE(enterRoute(change.route));
        ASSERT_TRUE(typeDialogue(change, -1));
        const bool confirm = chance(85);
        note(confirm ? "  's'" : "  'n'");
        desk->sendKeys(confirm ? "s" : "n");
        ASSERT_NO_FATAL_FAILURE(waitFor(texts::routeMenuPrompt));
        if (confirm) {
            apply(change);
        }
    }

    void kill() {
        desk->signal(SIGKILL);
        const auto end = desk->waitForExit();
        ASSERT_TRUE(end.has_value()) << "the killed desk did not end\n" << lastSteps();
        ASSERT_EQ(end->signal, SIGKILL) << "exit status " << end->exitCode << "\n" << lastSteps();
    }

    // Drives the run to its moment and ends it there.
    void endRunAt(Moment moment) {
        note(std::string("kill ") + momentNames[static_cast<std::size_t>(moment)]);
        switch (moment) {
        case Moment::startingUp:
            // At once, with the start-up screen up, or with its key on the way.
            if (chance(66)) {
                ASSERT_NO_FATAL_FAILURE(waitFor(texts::startUpPrompt));
                if (chance(50)) {
                    desk->sendKeys("\r");
                }
            }
            kill();
            return;
        case Moment::midDialogue: {
            const Change change = pickChange();
            ASSERT_NO_FATAL_FAILURE(enterRoute(change.route));
            const int answers = change.after.sold ? 4 : 2;
            if (typeDialogue(change, draw(1, answers))) {
                // At the question itself, or with a "no" on the way.
                if (chance(50)) {
                    desk->sendKeys("n");
                }
            }
            ASSERT_FALSE(HasFailure());
            kill();
            return;
        }
        case Moment::rightAfterAnswer:
        case Moment::whileSaving:
        case Moment::afterRouteScreen: {
            const Change change = pickChange();
            ASSERT_NO_FATAL_FAILURE(enterRoute(change.route));
            ASSERT_TRUE(typeDialogue(change, -1));
            CFolderWatch watch(workDir());
            desk->sendKeys("s");
            if (moment == Moment::afterRouteScreen) {
                ASSERT_NO_FATAL_FAILURE(waitFor(texts::routeMenuPrompt));
                apply(change);
            } else {
                pending = change;
                // A save writes at least once; an atomic one also creates and renames. A
                // desk that writes less than drawn is killed once the deadline passes.
                if (moment == Moment::whileSaving &&
                    !watch.waitForWrites(draw(1, 3), saveDeadline)) {
                    note("  fewer writes than awaited");
                }
            }
            kill();
            return;
        }
        case Moment::copyingDamage:
            ASSERT_NO_FATAL_FAILURE(killWhileCopyingDamage());
            return;
        case Moment::duringShutdown:
        case Moment::atFarewell:
        case Moment::leavingNormally: {
            if (currentRoute != 0) {
                desk->sendKeys("6");
                ASSERT_NO_FATAL_FAILURE(waitFor(texts::mainMenuPrompt));
            }
            CFolderWatch watch(workDir());
            desk->sendKeys("6");
            if (moment == Moment::duringShutdown) {
                // Five saves, of up to three writes each.
                if (!watch.waitForWrites(draw(0, 15), saveDeadline)) {
                    note("  fewer writes than awaited");
                }
                kill();
                return;
            }
            ASSERT_NO_FATAL_FAILURE(waitFor(texts::farewell));
            if (moment == Moment::atFarewell) {
                kill();
                return;
            }
            desk->sendKeys("\r");
            const auto end = desk->waitForExit();
            ASSERT_TRUE(end && end->exitCode == 0) << lastSteps();
            return;
        }
        }
    }

    // A bus file gets junk after its last seat before the desk loads it; the kill lands among
    // the writes of its copy. Whatever copy is left by its final name must be whole; then the
    // file is mended and the copies removed, for the next run to start from the model.
    void killWhileCopyingDamage() {
        ASSERT_NO_FATAL_FAILURE(waitFor(texts::startUpPrompt));
        const std::size_t index = static_cast<std::size_t>(draw(0, 4));
        const Route& route = routes()[index];
        const std::string name = std::string(route.busId) + ".txt";
        const std::string damaged = fileTextOf(model[index], route) + std::string(5000, '%');
        writeFile(name, damaged);
        CFolderWatch watch(workDir());
        desk->sendKeys("\r");
        // The copy creates, writes, then renames into place.
        if (!watch.waitForWrites(draw(1, 3), saveDeadline)) {
            note("  fewer writes than awaited");
        }
        ASSERT_NO_FATAL_FAILURE(kill());
        for (const std::string& copy : strayFiles(workDir(), ".damaged")) {
            ASSERT_EQ(readFile(copy), damaged) << copy << " was left cut short\n" << lastSteps();
            std::filesystem::remove(pathOf(copy));
        }
        ASSERT_EQ(readFile(name), damaged) << name << " was written before the clerk's key\n"
                                           << lastSteps();
        writeFile(name, fileTextOf(model[index], route));
    }

    // Every bus file loads whole and holds the model; a pending change may have landed or not,
    // and the files say which.
    void checkFiles() {
        const auto damaged = strayFiles(workDir(), ".damaged");
        ASSERT_TRUE(damaged.empty()) << damaged.front() << " appeared\n" << lastSteps();
        for (std::size_t index = 0; index < routes().size(); ++index) {
            const Route& route = routes()[index];
            const std::string name = std::string(route.busId) + ".txt";
            const std::string bytes = readFile(name);
            ASSERT_TRUE(loadsWhole(route, bytes)) << name << " does not load whole:\n"
                                                  << bytes << lastSteps();
            const std::string expected = fileTextOf(model[index], route);
            if (bytes == expected) {
                continue;
            }
            if (pending && pending->route == static_cast<int>(index) + 1) {
                ModelBus changed = model[index];
                changed[pending->seat - 1] = pending->after;
                if (bytes == fileTextOf(changed, route)) {
                    apply(*pending);
                    ++pendingLanded;
                    continue;
                }
            }
            FAIL() << name << " holds:\n"
                   << bytes << "where the confirmed changes give:\n"
                   << expected << lastSteps();
        }
        pending.reset();
    }

    std::uint32_t seed = defaultSeed;
    std::mt19937 random;
    std::vector<ModelBus> model;
    std::optional<Change> pending;
    std::unique_ptr<CTerminal> desk;
    std::vector<std::string> journal;
    int currentRoute = 0;
    int namesGiven = 0;
    int pendingLanded = 0;
};

TEST_F(KillLoopTest, NoKillLosesAConfirmedChangeOrKeepsAnUnconfirmedOne) {
    ASSERT_NO_FATAL_FAILURE(firstRun());
    ASSERT_NO_FATAL_FAILURE(checkFiles());

    std::array<int, momentNames.size()> ends{};
    int runs = 0;
    int changes = 0;
    int savesCutShort = 0;
    const int exactRuns = chosenRunCount();
    const auto until = steady_clock::now() + loopTime;
    const auto goOn = [&] {
        return exactRuns > 0 ? runs < exactRuns : runs < mostRuns && steady_clock::now() < until;
    };
    while (goOn()) {
        ++runs;
        note("run " + std::to_string(runs));
        const auto moment = static_cast<Moment>(draw(0, static_cast<int>(momentNames.size()) - 1));
        startDeskRun();
        if (moment != Moment::startingUp && moment != Moment::copyingDamage) {
            ASSERT_NO_FATAL_FAILURE(reachMainMenu());
            for (int change = draw(0, mostChangesPerRun); change > 0; --change) {
                ASSERT_NO_FATAL_FAILURE(makeChange());
                ++changes;
            }
        }
        ASSERT_NO_FATAL_FAILURE(endRunAt(moment));
        ++ends[static_cast<std::size_t>(moment)];
        savesCutShort += strayFiles(workDir(), ".tmp-").empty() ? 0 : 1;
        ASSERT_NO_FATAL_FAILURE(checkFiles());
    }

    std::cout << "[ kill loop ] " << runs << " runs, " << changes << " whole changes, "
              << pendingLanded << " changes answered just before a kill landed, " << savesCutShort
              << " kills cut a save short\n[ kill loop ] ends:";
    for (std::size_t moment = 0; moment < ends.size(); ++moment) {
        std::cout << ' ' << momentNames[moment] << ' ' << ends[moment] << ';';
    }
    std::cout << std::endl;
}

} // namespace
