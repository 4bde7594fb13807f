// A commit against what the folder really holds: a journal that ends badly or fills the disk, a
// bus file replaced by one that looks the same to stat, a ticket cancelled and sold again, a bus
// file that is no evidence at all.

#include "bus/bus.h"
#include "bus/dialogue_texts.h"
#include "bus/seat_change.h"
#include "bus_file_samples.h"
#include "folder_fixture.h"
#include "folder_lock.h"
#include "other_group.h"
#include "storage.h"
#include "stream_capture.h"

#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <ostream>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace bus;
using namespace store;

namespace {

constexpr char header[] = "id,fecha,ventanilla,operacion,camion,asiento,tipo,precio,pasajero\r\n";
constexpr char anaRecord[] = "1-1-1,2026-12-22T08:00:00-06:00,ana@pts/1,venta,bux5,2,E,8.5,Ana\r\n";

Seat seat(int number, char type, CMoney price, const char* name) {
    Seat made{number, type, price, type == freeSeatType ? freeSeatMark : soldSeatMark, {}};
    std::strncpy(made.name, name, sizeof made.name - 1);
    return made;
}

SeatChange saleOf(int number, const char* name) {
    return {SeatChange::sale, number, seat(number, freeSeatType, {}, freeSeatName),
            seat(number, 'E', CMoney::ofCents(850), name)};
}

SeatChange cancellationOf(const CBus& bus, int number) {
    return {SeatChange::cancellation, number, bus.getSeat(number - 1),
            seat(number, freeSeatType, {}, freeSeatName)};
}

// A cancellation as a window's dialogue makes it: of the ticket the bus shows as read now.
SeatChange cancellationShown(CBusStorage& storage, CBus& bus, int number) {
    static_cast<void>(storage.refresh(bus));
    store::SalesBySeat shown;
    EXPECT_FALSE(storage.salesInForce(bus, shown));
    SeatChange cancellation = cancellationOf(bus, number);
    if (const auto sold = shown.find(number); sold != shown.end()) {
        cancellation.cancelledSale = sold->second;
    }
    return cancellation;
}

// Each line of the journal, its line end dropped.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = text.find('\n', at);
        std::string line = text.substr(at, end - at);
        if (line.ends_with('\r')) {
            line.pop_back();
        }
        lines.push_back(line);
        at = end == std::string::npos ? text.size() : end + 1;
    }
    return lines;
}

bool isSaleOfEva(const std::string& line) {
    return line.ends_with(",venta,bux5,3,E,8.5,Eva");
}

class CommitTest : public FolderTest {
protected:
    CCoutCapture capture{CCoutCapture::discard};
    CFolderLock folder;
    CBusStorage storage{folder};
    CBus bus{"bux5", "campeche", 3};
};

// How the journal may end when a desk appends to it, and what must stay of it.
struct JournalEnd {
    const char* name;
    std::string before;
    std::string kept; // what is left of it before the new record
};

void PrintTo(const JournalEnd& end, std::ostream* out) {
    *out << end.name;
}

class JournalEndTest : public CommitTest, public testing::WithParamInterface<JournalEnd> {};

TEST_P(JournalEndTest, TheNextRecordStartsALineOfItsOwn) {
    writeFile("bux5.txt", anaAsStudent);
    writeFile("movimientos.csv", GetParam().before);
    ASSERT_EQ(storage.loadLocked(bus).outcome, LoadOutcome::loaded);
    const CommitResult result = storage.commit(bus, saleOf(3, "Eva"));
    ASSERT_EQ(result.outcome, CommitResult::made);
    const std::string journal = contentOf("movimientos.csv");
    ASSERT_TRUE(journal.starts_with(GetParam().kept)) << journal;
    const std::string added = journal.substr(GetParam().kept.size());
    EXPECT_TRUE(added.ends_with("\r\n")) << added;
    ASSERT_EQ(linesOf(added).size(), 1u) << added;
    EXPECT_TRUE(isSaleOfEva(linesOf(added)[0])) << added;
}

INSTANTIATE_TEST_SUITE_P(
    Commit, JournalEndTest,
    testing::Values(JournalEnd{"WholeRecords", std::string(header) + anaRecord,
                               std::string(header) + anaRecord},
                    // What a full disk leaves of a record: never a record, and never glued to.
                    JournalEnd{"CutInTheName",
                               std::string(header) + anaRecord +
                                   "1-1-2,2026-12-22T08:01:00-06:00,ana@pts/1,venta,bux5,1,A,10,Lu",
                               std::string(header) + anaRecord},
                    JournalEnd{"CutInTheDate", std::string(header) + anaRecord + "1-1-2,2026-12-2",
                               std::string(header) + anaRecord},
                    JournalEnd{"JunkTypedAtTheEnd",
                               std::string(header) + anaRecord + "notas del turno",
                               std::string(header) + anaRecord},
                    JournalEnd{"LineFeedsOnly", "id,fecha\n1-1-1,x\n", "id,fecha\n1-1-1,x\n"},
                    JournalEnd{"EmptyFile", "", header},
                    JournalEnd{"HeaderCut", "id,fecha,venta", header}),
    [](const testing::TestParamInfo<JournalEnd>& row) { return row.param.name; });

// Files of this process may grow only to a size; past it a write stores what fits, then fails.
class CFileSizeLimit {
public:
    explicit CFileSizeLimit(rlim_t bytes) : previousHandler(signal(SIGXFSZ, SIG_IGN)) {
        getrlimit(RLIMIT_FSIZE, &usual);
        rlimit limited = usual;
        limited.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limited);
    }
    ~CFileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &usual);
        signal(SIGXFSZ, previousHandler);
    }
    CFileSizeLimit(const CFileSizeLimit&) = delete;
    CFileSizeLimit& operator=(const CFileSizeLimit&) = delete;

private:
    rlimit usual{};
    sighandler_t previousHandler;
};

TEST_F(CommitTest, ARecordTheDiskCutIsTakenBackAndTheChangeNotMade) {
    writeFile("bux5.txt", anaAsStudent);
    // Longer than the bus file, so the limit cuts the record and not the save.
    const std::string journal = std::string(header) + anaRecord + anaRecord + anaRecord;
    writeFile("movimientos.csv", journal);
    ASSERT_EQ(storage.loadLocked(bus).outcome, LoadOutcome::loaded);
    CommitResult result{};
    {
        const CFileSizeLimit limit(journal.size() + 20);
        result = storage.commit(bus, saleOf(3, "Eva"));
    }
    ASSERT_EQ(result.outcome, CommitResult::failed);
    EXPECT_EQ(result.problem.about, "movimientos.csv");
    EXPECT_EQ(result.problem.error, EFBIG);
    EXPECT_EQ(contentOf("movimientos.csv"), journal);
    EXPECT_EQ(contentOf("bux5.txt"), anaAsStudent);
    // Nor is the file its change was written in left behind.
    for (const auto& entry : std::filesystem::directory_iterator(".")) {
        EXPECT_EQ(entry.path().filename().string().find(".tmp-"), std::string::npos)
            << entry.path();
    }

    ASSERT_EQ(storage.commit(bus, saleOf(3, "Eva")).outcome, CommitResult::made);
    const std::vector<std::string> lines = linesOf(contentOf("movimientos.csv"));
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_TRUE(isSaleOfEva(lines[4])) << lines[4];
}

// Written in place, same size, same time, same inode: to stat, the file the desk read before.
void replaceLookingTheSame(const char* name, const std::string& content) {
    struct stat before {};
    ASSERT_EQ(stat(name, &before), 0);
    ASSERT_EQ(static_cast<std::size_t>(before.st_size), content.size());
    const int file = open(name, O_WRONLY);
    ASSERT_GE(file, 0);
    ASSERT_EQ(pwrite(file, content.data(), content.size(), 0),
              static_cast<ssize_t>(content.size()));
    const timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(futimens(file, times), 0);
    close(file);
}

TEST_F(CommitTest, AFileThatLooksUnchangedIsStillReadBeforeTheChange) {
    writeFile("bux5.txt", anaAsStudent);
    ASSERT_EQ(storage.loadLocked(bus).outcome, LoadOutcome::loaded);
    // Another window cancelled Ana's seat 2 and sold seat 3 to Eva, a file of the same size.
    const std::string evaInThree = "A= 0\nE= 1\nM= 0\nN= 0\nI= 0\n"
                                   "1 x 0 0 x\n2 x 0 0 x\n3 E 8.5 1 Eva\n";
    replaceLookingTheSame("bux5.txt", evaInThree);

    storage.refresh(bus);
    EXPECT_EQ(bus.getSeat(2).occupied, soldSeatMark) << "the screen kept the stale file";

    const CommitResult result = storage.commit(bus, saleOf(3, "Luis"));
    EXPECT_EQ(result.outcome, CommitResult::refused);
    EXPECT_STREQ(result.refusal, texts::seatTaken);
    EXPECT_EQ(contentOf("bux5.txt"), evaInThree);
}

TEST_F(CommitTest, ACancellationUndoesOnlyTheSaleTheClerkSaw) {
    writeFile("bux5.txt", threeFreeSeats);
    CFolderLock otherFolder;
    CBusStorage otherDesk{otherFolder};
    CBus otherBus{"bux5", "campeche", 3};
    ASSERT_EQ(otherDesk.loadLocked(otherBus).outcome, LoadOutcome::loaded);
    ASSERT_EQ(otherDesk.commit(otherBus, saleOf(2, "Ana")).outcome, CommitResult::made);

    // This window shows Ana's ticket on seat 2 and asks to cancel it...
    const SeatChange cancellation = cancellationShown(storage, bus, 2);
    ASSERT_FALSE(cancellation.cancelledSale.empty());
    // ...while the other cancels it and sells the seat to Ana again, the same type.
    ASSERT_EQ(otherDesk.commit(otherBus, cancellationShown(otherDesk, otherBus, 2)).outcome,
              CommitResult::made);
    ASSERT_EQ(otherDesk.commit(otherBus, saleOf(2, "Ana")).outcome, CommitResult::made);
    const std::string journal = contentOf("movimientos.csv");
    const std::string busFile = contentOf("bux5.txt");

    const CommitResult result = storage.commit(bus, cancellation);
    EXPECT_EQ(result.outcome, CommitResult::refused);
    EXPECT_STREQ(result.refusal, texts::seatAlreadyFree);
    EXPECT_EQ(contentOf("movimientos.csv"), journal);
    EXPECT_EQ(contentOf("bux5.txt"), busFile);

    // Shown again, the new ticket is the one cancelled.
    const SeatChange again = cancellationShown(storage, bus, 2);
    EXPECT_NE(again.cancelledSale, cancellation.cancelledSale);
    EXPECT_EQ(storage.commit(bus, again).outcome, CommitResult::made);
}

TEST_F(CommitTest, ASeatSoldBeforeTheJournalBeganIsCancelled) {
    writeFile("bux5.txt", anaAsStudent);
    const SeatChange cancellation = cancellationShown(storage, bus, 2);
    EXPECT_TRUE(cancellation.cancelledSale.empty());
    EXPECT_EQ(storage.commit(bus, cancellation).outcome, CommitResult::made);
}

// The bytes this process has read through read and pread so far.
long long bytesReadSoFar() {
    std::ifstream io("/proc/self/io");
    std::string name;
    long long count = 0;
    while (io >> name >> count) {
        if (name == "rchar:") {
            return count;
        }
    }
    ADD_FAILURE() << "no rchar in /proc/self/io";
    return 0;
}

TEST_F(CommitTest, StartingAndCommittingAtALongJournalReadOnlyItsEnd) {
    std::string journal = header;
    for (int n = 0; n < 100000; ++n) {
        journal += "0-1-" + std::to_string(n) + ",2026-12-22T08:00:00-06:00,ana@pts/1,venta,bux1," +
                   std::to_string(1 + n % 3) + ",A,150,Otro\r\n";
    }
    journal += anaRecord;
    writeFile("movimientos.csv", journal);
    writeFile("bux5.txt", anaAsStudent);

    const long long atStart = bytesReadSoFar();
    ASSERT_EQ(storage.loadLocked(bus).outcome, LoadOutcome::loaded);
    const long long started = bytesReadSoFar();
    EXPECT_LT(started - atStart, 3 * 65536) << "of a journal of " << journal.size();

    ASSERT_EQ(storage.commit(bus, saleOf(3, "Eva")).outcome, CommitResult::made);
    ASSERT_EQ(storage.commit(bus, saleOf(1, "Luis")).outcome, CommitResult::made);
    const SeatChange cancellation = cancellationShown(storage, bus, 2);
    EXPECT_EQ(cancellation.cancelledSale, "1-1-1");
    ASSERT_EQ(storage.commit(bus, cancellation).outcome, CommitResult::made);
    EXPECT_LT(bytesReadSoFar() - started, 8192) << "three commits at " << journal.size();
}

// A bus file that says nothing of the journal's last record: the record stands.
struct NoEvidence {
    const char* name;
    void (*make)();
};

void PrintTo(const NoEvidence& row, std::ostream* out) {
    *out << row.name;
}

void writeBytes(const char* name, const std::string& content) {
    std::ofstream(name, std::ios::binary) << content;
}

class NoEvidenceTest : public CommitTest, public testing::WithParamInterface<NoEvidence> {};

TEST_P(NoEvidenceTest, VoidsNoRecord) {
    const std::string journal = std::string(header) + anaRecord;
    writeFile("movimientos.csv", journal);
    GetParam().make();
    EXPECT_NE(storage.loadLocked(bus).outcome, store::LoadOutcome::loaded);
    EXPECT_EQ(contentOf("movimientos.csv"), journal);
}

INSTANTIATE_TEST_SUITE_P(
    Load, NoEvidenceTest,
    testing::Values(NoEvidence{"Missing", [] {}},
                    NoEvidence{"Damaged", [] { writeBytes("bux5.txt", "A= 0\nE= 1\nbasura\n"); }},
                    NoEvidence{"AFolder", [] { mkdir("bux5.txt", 0755); }},
                    NoEvidence{"AFifo", [] { mkfifo("bux5.txt", 0644); }}),
    [](const testing::TestParamInfo<NoEvidence>& row) { return row.param.name; });

TEST_F(CommitTest, AReadableFileWithoutTheSaleVoidsIt) {
    writeFile("movimientos.csv", std::string(header) + anaRecord);
    writeFile("bux5.txt", threeFreeSeats);
    ASSERT_EQ(storage.loadLocked(bus).outcome, store::LoadOutcome::loaded);
    const std::vector<std::string> lines = linesOf(contentOf("movimientos.csv"));
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_TRUE(lines[2].starts_with("1-1-1,")) << lines[2];
    EXPECT_NE(lines[2].find(",anulacion,bux5,2,E,8.5,Ana"), std::string::npos) << lines[2];
}

// Two desks' saves that a crash took back before the folder was synced: both records go, the
// last first, and the one the file holds stays.
TEST_F(CommitTest, SettlingVoidsEveryLastRecordTheFileLacks) {
    const std::string journal =
        std::string(header) + anaRecord +
        "1-1-2,2026-12-22T08:01:00-06:00,ana@pts/1,venta,bux5,3,E,8.5,Eva\r\n"
        "2-1-1,2026-12-22T08:02:00-06:00,eva@pts/2,venta,bux5,1,E,8.5,Luis\r\n";
    writeFile("movimientos.csv", journal);
    writeFile("bux5.txt", anaAsStudent);
    ASSERT_EQ(storage.loadLocked(bus).outcome, LoadOutcome::loaded);
    const std::string settled = contentOf("movimientos.csv");
    ASSERT_TRUE(settled.starts_with(journal)) << settled;
    const std::vector<std::string> voids = linesOf(settled.substr(journal.size()));
    ASSERT_EQ(voids.size(), 2u) << settled;
    EXPECT_TRUE(voids[0].starts_with("2-1-1,")) << voids[0];
    EXPECT_TRUE(voids[0].ends_with(",anulacion,bux5,1,E,8.5,Luis")) << voids[0];
    EXPECT_TRUE(voids[1].starts_with("1-1-2,")) << voids[1];
    EXPECT_TRUE(voids[1].ends_with(",anulacion,bux5,3,E,8.5,Eva")) << voids[1];
}

TEST_F(CommitTest, ADamagedFileIsCopiedOnceHoweverManyDesksLoadIt) {
    const std::string damaged = "A= 0\nE= 1\nbasura\n";
    writeFile("bux5.txt", damaged);
    const LoadReport first = storage.loadLocked(bus);
    ASSERT_EQ(first.outcome, LoadOutcome::damaged);
    EXPECT_EQ(first.copyName, "bux5.txt.damaged");
    for (int desk = 0; desk < 3; ++desk) {
        CFolderLock itsFolder;
        CBusStorage another{itsFolder};
        CBus itsBus{"bux5", "campeche", 3};
        const LoadReport report = another.loadLocked(itsBus);
        EXPECT_EQ(report.outcome, LoadOutcome::damaged);
        EXPECT_EQ(report.copyName, "bux5.txt.damaged");
    }
    EXPECT_EQ(entries(), (Names{"bux5.txt", "bux5.txt.damaged"}));

    // Damaged otherwise, it is another version of the file, kept beside the first.
    writeFile("bux5.txt", damaged + "mas basura\n");
    CFolderLock laterFolder;
    CBusStorage later{laterFolder};
    EXPECT_EQ(later.loadLocked(bus).copyName, "bux5.txt.damaged.1");
    EXPECT_EQ(contentOf("bux5.txt.damaged"), damaged);
}

// Whether this process comes to hold a file of the working directory that has no name: the
// commit's end makes it on a thread of its own.
bool comesToHoldAnUnnamedFile() {
    const std::string folder = std::filesystem::current_path().string() + "/#";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    do {
        for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
            std::error_code unreadable;
            const std::string target =
                std::filesystem::read_symlink(entry.path(), unreadable).string();
            if (target.starts_with(folder) && target.ends_with(" (deleted)")) {
                return true;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    } while (std::chrono::steady_clock::now() < deadline);
    return false;
}

// The bus file's looks as a clerk of the station may set them by hand between two commits.
struct Looks {
    mode_t mode;
    bool otherGroup;
};

// Each commit's file is made ahead, after the commit before, with the looks that one's file had:
// a commit keeps the looks of the file it replaces all the same, and the folder never shows it.
TEST_F(CommitTest, EachCommitKeepsTheModeAndGroupOfTheFileItReplacesThoughSetByHandBetween) {
    const std::optional<gid_t> other = anotherGroup();
    if (!other) {
        GTEST_SKIP() << "this user has no second group to give a file";
    }
    writeFile("bux5.txt", threeFreeSeats);
    ASSERT_EQ(storage.loadLocked(bus).outcome, LoadOutcome::loaded);
    const Looks steps[] = {
        {0660, true},
        // Only the mode changed, and group-executable, so set-group-ID must survive.
        {02770, true},
        {0640, false},
    };
    int seatNumber = 0;
    for (const Looks& looks : steps) {
        const gid_t group = looks.otherGroup ? *other : groupOfNewFiles();
        ASSERT_EQ(chown("bux5.txt", static_cast<uid_t>(-1), group), 0);
        ASSERT_EQ(chmod("bux5.txt", looks.mode), 0);
        ASSERT_EQ(storage.commit(bus, saleOf(++seatNumber, "Eva")).outcome, CommitResult::made);

        struct stat saved {};
        ASSERT_EQ(lstat("bux5.txt", &saved), 0);
        EXPECT_EQ(saved.st_mode & 07777, looks.mode) << "seat " << seatNumber;
        EXPECT_EQ(saved.st_gid, group) << "seat " << seatNumber;
        EXPECT_EQ(entries(), (Names{"bux5.txt", "movimientos.csv"})) << "seat " << seatNumber;
        EXPECT_TRUE(comesToHoldAnUnnamedFile()) << "no file made ahead after seat " << seatNumber;
    }
    EXPECT_NE(contentOf("bux5.txt").find("3 E 8.5 1 Eva"), std::string::npos)
        << contentOf("bux5.txt");
}

} // namespace
