// Four desks on one folder, each at its own terminal, selling and cancelling seats of one bus,
// two at a time with their 's' sent together, and killed with SIGKILL at random moments; now and
// then the disk fills under one of them as it writes its record. After every round the bus file
// must load whole and hold exactly the changes whose route screen came back: no seat sold twice,
// nothing unconfirmed, the counters those of the seats; and the journal is whole lines only. A
// change whose 's' went out just before its desk was killed may be in the file or not, but
// nothing else. The same holds with the folder's lock files deleted and made again in a loop
// meanwhile.

#include "bus/ticket_type.h"
#include "desk_model.h"
#include "desk_test_fixture.h"
#include "store/route_table.h"
#include "terminal.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <iostream>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace model;

namespace {

using harness::CTerminal;
using std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr std::uint32_t defaultSeed = 4242;
constexpr auto loopTime = 6s;
constexpr int mostRounds = 120;
constexpr int deskCount = 4;
// Bus 2: fifteen seats and quotas of 3 to 6, so races meet full quotas as well as taken seats.
constexpr int route = 2;

const char* const refusals[] = {
    texts::seatTaken,          texts::seatAlreadyFree,        "promocion estudiante llena",
    "promocion maestro llena", "promocion ni\xC3\xB1o llena", "promocion insen llena",
    texts::saleNotMade,        texts::cancellationNotMade};

// How far files of a desk may grow: the disk as good as full from the next bytes on. Only the
// soft limit, which the desk's own user may raise again.
void limitFileSize(pid_t desk, rlim_t bytes) {
    rlimit limit{};
    ASSERT_EQ(prlimit(desk, RLIMIT_FSIZE, nullptr, &limit), 0);
    limit.rlim_cur = bytes;
    ASSERT_EQ(prlimit(desk, RLIMIT_FSIZE, &limit, nullptr), 0);
}

void liftFileSizeLimit(pid_t desk) {
    rlimit limit{};
    ASSERT_EQ(prlimit(desk, RLIMIT_FSIZE, nullptr, &limit), 0);
    limit.rlim_cur = limit.rlim_max;
    ASSERT_EQ(prlimit(desk, RLIMIT_FSIZE, &limit, nullptr), 0);
}

class WindowsKillLoopTest : public harness::DeskTest {
protected:
    void SetUp() override {
        DeskTest::SetUp();
        seed = chosenSeed(defaultSeed);
        random.seed(seed);
        RecordProperty("seed", std::to_string(seed));
        seats.resize(static_cast<std::size_t>(settings().capacity));
        writeEmptyBusFiles();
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

    // The desk in the slot, open at the route screen.
    CTerminal& deskAt(int slot) {
        std::unique_ptr<CTerminal>& desk = desks[static_cast<std::size_t>(slot)];
        if (!desk) {
            journal.push_back("start desk " + std::to_string(slot));
            desk = std::make_unique<CTerminal>();
            // Started ignoring SIGXFSZ, as a desk over a file size limit gets EFBIG instead of
            // dying, so the moment the disk fills is a write cut short.
            desk->start("/bin/sh", {"-c", "trap '' XFSZ; exec \"$0\"", TAQUILLA_BINARY}, workDir(),
                        deskEnvironment);
            EXPECT_TRUE(desk->waitForText(texts::startUpPrompt));
            desk->sendKeys("\r");
            waitForMainMenu(*desk);
            enterRoute(*desk, route);
        }
        return *desk;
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
                chooseTicket(desk, change.seat, change.after.name, std::string(1, key)));
        } else {
            desk.sendKeys("2");
            ASSERT_TRUE(desk.waitForText(texts::seatPrompt)) << trail();
            desk.sendLine(std::to_string(change.seat));
        }
        ASSERT_TRUE(desk.waitForText(texts::answerHint)) << trail();
    }

    // After the desk's 's': true when its route screen came back, false at a refusal, which is
    // answered so that the route screen comes back.
    bool outcomeOf(CTerminal& desk, std::size_t from) {
        bool refused = false;
        const bool ended = desk.waitUntil([&] {
            const std::string said = desk.bytesSince(from);
            for (const char* refusal : refusals) {
                refused = refused || said.find(refusal) != std::string::npos;
            }
            return refused || said.find(texts::routeMenuPrompt) != std::string::npos;
        });
        EXPECT_TRUE(ended) << "no route screen and no refusal\n" << trail() << desk.screenDump();
        if (refused) {
            desk.sendKeys(" ");
            EXPECT_TRUE(desk.waitForText(texts::routeMenuPrompt)) << trail();
        }
        return ended && !refused;
    }

    void apply(const Change& change) {
        seats[static_cast<std::size_t>(change.seat - 1)] = change.after;
    }

    // The file holds the model, or the model with the change of a desk killed after its 's';
    // landed tells which.
    void checkFile(const std::optional<Change>& pending, bool& landed) {
        landed = false;
        const std::string bytes = busFile(route);
        ASSERT_TRUE(loadsWhole(settings(), bytes)) << bytes << trail();
        if (bytes == fileTextOf(seats, settings())) {
            return;
        }
        ASSERT_TRUE(pending.has_value()) << "the file holds:\n"
                                         << bytes << "where the model gives:\n"
                                         << fileTextOf(seats, settings()) << trail();
        ModelBus changed = seats;
        changed[static_cast<std::size_t>(pending->seat - 1)] = pending->after;
        ASSERT_EQ(bytes, fileTextOf(changed, settings())) << trail();
        apply(*pending);
        landed = true;
    }

    // The seats the journal's records in force give, replayed from the empty bus the day began
    // with: a record voided later does not count.
    ModelBus journalSeats() const {
        std::vector<std::vector<std::string>> records;
        std::istringstream lines(readFile("movimientos.csv"));
        std::string line;
        std::getline(lines, line);
        while (std::getline(lines, line)) {
            std::vector<std::string> fields;
            std::istringstream split(line.substr(0, line.find('\r')));
            for (std::string field; std::getline(split, field, ',');) {
                fields.push_back(field);
            }
            if (fields.size() == 9 && fields[3] == "anulacion") {
                std::erase_if(records, [&](const auto& record) { return record[0] == fields[0]; });
            } else if (fields.size() == 9) {
                records.push_back(fields);
            }
        }
        ModelBus replayed(seats.size());
        for (const auto& record : records) {
            ModelSeat& seat = replayed[static_cast<std::size_t>(std::stoi(record[5]) - 1)];
            seat = {};
            if (record[3] == "venta") {
                const auto type = std::string("AEMNI").find(record[6].front());
                seat = {true, static_cast<int>(type), record[8]};
            }
        }
        return replayed;
    }

    // Whole records only: a record the disk cut was taken back, and none is glued to a stub.
    void checkJournalLines() const {
        const std::string text = readFile("movimientos.csv");
        ASSERT_TRUE(text.empty() || text.ends_with("\r\n")) << text << trail();
        std::istringstream lines(text);
        for (std::string line; std::getline(lines, line);) {
            ASSERT_TRUE(line.ends_with('\r')) << line << trail();
            ASSERT_EQ(std::count(line.begin(), line.end(), ','), 8) << line << trail();
        }
    }

    // Every change whose route screen came back has its one record in force, and no record in
    // force stands for a change the file lacks. A desk killed between its record and its save
    // leaves one that stands until the next desk takes the bus's lock and voids it: allowed only
    // in the round of the kill, since every round commits again.
    void checkJournal(const std::optional<Change>& unlanded) {
        const std::string replayed = fileTextOf(journalSeats(), settings());
        if (replayed == fileTextOf(seats, settings())) {
            return;
        }
        ASSERT_TRUE(unlanded.has_value()) << "the journal gives:\n"
                                          << replayed << "where the file holds:\n"
                                          << fileTextOf(seats, settings()) << trail();
        ModelBus withOrphan = seats;
        withOrphan[static_cast<std::size_t>(unlanded->seat - 1)] = unlanded->after;
        ASSERT_EQ(replayed, fileTextOf(withOrphan, settings())) << trail();
    }

    void runRounds();

    std::uint32_t seed = defaultSeed;
    std::mt19937 random;
    ModelBus seats;
    std::array<std::unique_ptr<CTerminal>, deskCount> desks;
    std::vector<std::string> journal;
    int namesGiven = 0;
};

// A cleanup loop (or a clerk) deleting the desks' lock and the lock files older desks made, and
// making them again, for as long as it lives.
class CLockDeleter {
public:
    explicit CLockDeleter(const std::string& folder) : child(fork()) {
        if (child != 0) {
            return;
        }
        if (chdir(folder.c_str()) != 0) {
            _exit(1);
        }
        const std::string busLock = "bux" + std::to_string(route) + ".txt.lock";
        for (;;) {
            unlink("taquilla.lock");
            unlink(busLock.c_str());
            const int made = open(busLock.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
            if (made >= 0) {
                close(made);
            }
        }
    }
    ~CLockDeleter() {
        if (child > 0) {
            kill(child, SIGKILL);
            waitpid(child, nullptr, 0);
        }
    }
    CLockDeleter(const CLockDeleter&) = delete;
    CLockDeleter& operator=(const CLockDeleter&) = delete;

private:
    pid_t child;
};

TEST_F(WindowsKillLoopTest, FourDesksNeverSellASeatTwiceNorLoseAConfirmedChange) {
    runRounds();
}

TEST_F(WindowsKillLoopTest, LockFilesDeletedInALoopLoseNothingEither) {
    const CLockDeleter deleter(workDir());
    runRounds();
}

void WindowsKillLoopTest::runRounds() {
    const int exactRounds = chosenRunCount();
    const auto until = steady_clock::now() + loopTime;
    int rounds = 0;
    int made = 0;
    int refused = 0;
    int kills = 0;
    int disksFilled = 0;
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

        const std::size_t fromOne = one.mark();
        const std::size_t fromOther = other.mark();
        // The disk fills as the first desk writes its record, at any byte of it.
        const bool diskFull = chance(10);
        if (diskFull) {
            journal.push_back("  the disk fills");
            ASSERT_NO_FATAL_FAILURE(
                limitFileSize(one.pid(), readFile("movimientos.csv").size() +
                                             static_cast<std::size_t>(draw(0, 60))));
        }
        // Killed at its question, before its answer: nothing of its change may land.
        const bool killedAsking = chance(10);
        if (killedAsking) {
            ASSERT_NO_FATAL_FAILURE(kill(second));
            ++kills;
        }
        one.sendKeys("s");
        if (!killedAsking) {
            other.sendKeys("s");
        }
        std::optional<Change> pending;
        if (killedAsking) {
            journal.push_back("  killed at the question");
        } else if (chance(25)) {
            // Killed right after its answer: its change may have landed or not.
            pending = secondChange;
            ASSERT_NO_FATAL_FAILURE(kill(second));
            ++kills;
        } else {
            const bool otherMade = outcomeOf(other, fromOther);
            otherMade ? ++made : ++refused;
            if (otherMade) {
                apply(secondChange);
            }
        }
        const bool oneMade = outcomeOf(one, fromOne);
        oneMade ? ++made : ++refused;
        if (oneMade) {
            apply(firstChange);
        }
        if (diskFull) {
            ++disksFilled;
            ASSERT_NO_FATAL_FAILURE(liftFileSizeLimit(one.pid()));
        }
        bool landed = false;
        ASSERT_NO_FATAL_FAILURE(checkFile(pending, landed));
        ASSERT_NO_FATAL_FAILURE(checkJournal(landed ? std::nullopt : pending));
        ASSERT_NO_FATAL_FAILURE(checkJournalLines());
        // Now and then a desk dies idle at its route screen.
        if (chance(15)) {
            ASSERT_NO_FATAL_FAILURE(kill(first));
            ++kills;
        }
    }
    std::cout << "[ windows kill loop ] seed " << seed << ": " << rounds << " rounds, " << made
              << " changes made, " << refused << " refused, " << kills << " kills, " << disksFilled
              << " disks filled" << std::endl;
}

} // namespace
