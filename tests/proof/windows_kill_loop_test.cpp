// Four desks on one folder, each at its own terminal, selling and cancelling seats of one bus,
// two at a time with their 's' sent together, and killed with SIGKILL at random moments; now and
// then the disk fills under one of them as it writes its record. After every round the bus file
// must load whole and hold exactly the changes whose route screen came back: no seat sold twice,
// nothing unconfirmed, the counters those of the seats; and the journal is whole lines only. A
// change whose 's' went out just before its desk was killed may be in the file or not, but
// nothing else. The same holds with the folder's lock files deleted and made again in a loop
// meanwhile.

#include "desk_model.h"
#include "kill_rounds.h"
#include "terminal.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace model;

namespace {

using harness::CTerminal;
using namespace std::chrono_literals;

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

class WindowsKillLoopTest : public KillRoundsTest {
protected:
    WindowsKillLoopTest() : KillRoundsTest({4242, 6s, 120}) {}

    void SetUp() override {
        KillRoundsTest::SetUp();
        // Started ignoring SIGXFSZ, as a desk over a file size limit gets EFBIG instead of dying,
        // so the moment the disk fills is a write cut short.
        deskProgram = "/bin/sh";
        deskArguments = {"-c", "trap '' XFSZ; exec \"$0\"", TAQUILLA_BINARY};
        writeEmptyBusFiles();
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

    // The file loads whole and holds the model, or the model with the change of a desk killed
    // after its 's'; landed tells which.
    void checkFile(const std::optional<Change>& pending, bool& landed) {
        const std::string bytes = busFile(route);
        ASSERT_TRUE(loadsWhole(settings(), bytes)) << bytes << trail();
        ASSERT_NO_FATAL_FAILURE(checkBusText("file", bytes, pending, landed));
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
        std::vector<Movement> movements;
        for (const auto& record : records) {
            movements.push_back({record[3], std::stoi(record[5]), record[6].front(), record[8]});
        }
        return replayed(seats.size(), movements);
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
        const std::string replayedText = fileTextOf(journalSeats(), settings());
        if (replayedText == fileTextOf(seats, settings())) {
            return;
        }
        ASSERT_TRUE(unlanded.has_value()) << "the journal gives:\n"
                                          << replayedText << "where the file holds:\n"
                                          << fileTextOf(seats, settings()) << trail();
        ASSERT_EQ(replayedText, fileTextOf(withChange(seats, *unlanded), settings())) << trail();
    }

    void runRounds();
};

// A cleanup loop (or a clerk) deleting the desks' lock and the lock files older desks made, and
// making them again, for as long as it lives.
class CLockDeleter {
public:
    CLockDeleter(const std::string& folder, int route) : child(fork()) {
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
    const CLockDeleter deleter(workDir(), route);
    runRounds();
}

void WindowsKillLoopTest::runRounds() {
    int made = 0;
    int refused = 0;
    int disksFilled = 0;
    while (anotherRound()) {
        const Round round = openRound();
        ASSERT_FALSE(HasFatalFailure()) << trail();
        CTerminal& one = round.one;
        CTerminal& other = round.other;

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
            ASSERT_NO_FATAL_FAILURE(kill(round.second));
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
            pending = round.secondChange;
            ASSERT_NO_FATAL_FAILURE(kill(round.second));
        } else {
            const bool otherMade = outcomeOf(other, fromOther);
            otherMade ? ++made : ++refused;
            if (otherMade) {
                apply(round.secondChange);
            }
        }
        const bool oneMade = outcomeOf(one, fromOne);
        oneMade ? ++made : ++refused;
        if (oneMade) {
            apply(round.firstChange);
        }
        if (diskFull) {
            ++disksFilled;
            ASSERT_NO_FATAL_FAILURE(liftFileSizeLimit(one.pid()));
        }
        bool landed = false;
        ASSERT_NO_FATAL_FAILURE(checkFile(pending, landed));
        ASSERT_NO_FATAL_FAILURE(checkJournal(landed ? std::nullopt : pending));
        ASSERT_NO_FATAL_FAILURE(checkJournalLines());
        ASSERT_NO_FATAL_FAILURE(maybeKillIdle(round.first));
    }
    std::cout << "[ windows kill loop ] seed " << seed << ": " << rounds << " rounds, " << made
              << " changes made, " << refused << " refused, " << kills << " kills, " << disksFilled
              << " disks filled" << std::endl;
}

} // namespace
