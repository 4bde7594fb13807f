// A new day: the old day's bus files and journal go whole into the archive and five empty bus
// files take their place, never while a desk is open, and a run cut short at any point leaves
// either day whole for the next run or desk to find.

#include "desk_test_fixture.h"
#include "piped_run.h"
#include "process_watch.h"

#include <chrono>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

using harness::busCapacities;
using harness::busFileName;
using harness::busFileText;
using harness::PipedRun;

constexpr char journal[] = "movimientos.csv";
constexpr char marker[] = "nuevo-dia.pendiente";
constexpr char journalDay[] = "2025-03-14";
constexpr char journalText[] =
    "id,fecha,ventanilla,operacion,camion,asiento,tipo,precio,pasajero\r\n"
    "1741990000-4242-1,2025-03-14T07:10:00-06:00,ana@pts/3,venta,bux1,1,A,150,Rosa\r\n"
    "1741990000-4242-2,2025-03-14T07:12:30-06:00,ana@pts/3,venta,bux2,2,E,255,\"Pe\xC3\xB1"
    "a, \"\"Tito\"\"\"\r\n";
constexpr char freshLine[] = "Archivos nuevos, sin ventas: bux1.txt bux2.txt bux3.txt bux4.txt "
                             "bux5.txt\n";

using Files = std::map<std::string, std::string>; // name to bytes

class NewDayTest : public harness::DeskTest {
protected:
    // Five bus files with a seat sold on each, and the journal: the old day, as written, the
    // journal's records in force standing for what the bus files hold.
    Files writeSoldDay(bool withJournal = true) const {
        Files day;
        for (int route = 1; route <= 5; ++route) {
            std::vector<harness::BusFileSeat> sold{{1, 'A', "10", 1, "Rosa"}};
            if (route == 2) {
                sold.push_back({2, 'E', "255", 1,
                                "Pe\xF1"
                                "a, \"Tito\""});
            }
            day[busFileName(route)] = busFileText(busCapacities[route - 1], sold);
        }
        if (withJournal) {
            day[journal] = journalText;
        }
        for (const auto& [name, bytes] : day) {
            writeFile(name, bytes);
        }
        return day;
    }

    PipedRun runNewDay() const {
        return harness::runPiped(TAQUILLA_BINARY, {"--nuevo-dia"}, "", workDir());
    }

    Files filesIn(const std::string& folder) const {
        Files files;
        for (const auto& entry : fs::directory_iterator(pathOf(folder))) {
            files[entry.path().filename().string()] =
                readFile(folder + "/" + entry.path().filename().string());
        }
        return files;
    }

    std::set<std::string> archives() const {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(pathOf("archivo"))) {
            names.insert(entry.path().filename().string());
        }
        return names;
    }

    void expectFreshDay() const {
        for (int route = 1; route <= 5; ++route) {
            EXPECT_EQ(busFile(route), busFileText(busCapacities[route - 1])) << busFileName(route);
        }
        EXPECT_FALSE(fileExists(journal)) << "the journal was not moved";
        EXPECT_FALSE(fileExists(marker));
        expectNoTemporaryFiles();
    }

    // The new day's one line while a desk is open, and nothing else.
    static void expectRefusedForOpenDesks(const PipedRun& run) {
        ASSERT_TRUE(run.end.has_value());
        EXPECT_EQ(run.end->exitCode, 1);
        EXPECT_EQ(run.output, "");
        EXPECT_EQ(run.errors, "taquilla: hay taquillas abiertas en esta carpeta; el nuevo dia se "
                              "hace con todas cerradas\n");
    }

    void expectDayInPlace(const Files& day) const {
        for (const auto& [name, bytes] : day) {
            EXPECT_EQ(readFile(name), bytes) << name;
        }
    }

    static std::string today() {
        const std::time_t now = std::time(nullptr);
        std::tm local{};
        localtime_r(&now, &local);
        char text[16];
        std::strftime(text, sizeof text, "%Y-%m-%d", &local);
        return text;
    }
};

TEST_F(NewDayTest, QuietFolderArchivesTheDayAndStartsFiveEmptyBuses) {
    const Files day = writeSoldDay();
    const PipedRun run = runNewDay();
    ASSERT_TRUE(run.end.has_value());
    EXPECT_EQ(run.end->exitCode, 0) << run.errors;
    EXPECT_EQ(run.errors, "");
    EXPECT_EQ(run.output, std::string("Dia archivado en archivo/2025-03-14: bux1.txt bux2.txt "
                                      "bux3.txt bux4.txt bux5.txt movimientos.csv\n") +
                              freshLine);
    EXPECT_EQ(archives(), std::set<std::string>{journalDay});
    EXPECT_EQ(filesIn("archivo/2025-03-14"), day);
    expectFreshDay();
}

// How often the new day synced each path, from strace's "fsync(6</path>) = 0" lines: named in
// the work folder, the work folder itself ".", the random part of a temporary name "*".
std::map<std::string, int> syncedPaths(const std::string& trace, const std::string& folder) {
    static const std::regex temporary("tmp-[A-Za-z0-9]{6}");
    std::map<std::string, int> synced;
    std::istringstream lines(trace);
    for (std::string line; std::getline(lines, line);) {
        if (line.find("fsync(") == std::string::npos &&
            line.find("fdatasync(") == std::string::npos) {
            continue;
        }
        const std::size_t from = line.find('<');
        const std::size_t to = line.find('>', from);
        std::string path = from == std::string::npos || to == std::string::npos
                               ? line
                               : line.substr(from + 1, to - from - 1);
        if (path == folder) {
            path = ".";
        } else if (path.starts_with(folder + '/')) {
            path.erase(0, folder.size() + 1);
        }
        ++synced[std::regex_replace(path, temporary, "tmp-*")];
    }
    return synced;
}

// Each file and folder of the new day is synced once, the work folder twice: so the marker lasts
// before the day is touched, and so the fresh day lasts before the marker goes. The journal,
// larger than a chunk of the copy where the kernel will not make it, is copied by the kernel,
// byte for byte.
TEST_F(NewDayTest, NewDaySyncsEachFileAndFolderOnceAndCopiesTheJournalWhole) {
    Files day = writeSoldDay();
    // Long names, so few records make the journal large.
    const std::string name(1000, 'L');
    for (int pair = 100; day[journal].size() < (1 << 20) + 4096; ++pair) {
        const std::string id = "1741990000-4242-" + std::to_string(pair);
        day[journal] +=
            id + ",2025-03-14T08:00:00-06:00,ana@pts/3,venta,bux4,3,A,150," + name + "\r\n" + id +
            ",2025-03-14T08:01:00-06:00,ana@pts/3,anulacion,bux4,3,A,150," + name + "\r\n";
    }
    writeFile(journal, day[journal]);
    // The sanitizer build under strace reads a journal this large slowly.
    constexpr harness::milliseconds mostTime{30000};
    const PipedRun run =
        harness::runPiped(harness::stracePath,
                          {"-f", "-y", "-o", "syncs.strace", "-e",
                           "trace=fsync,fdatasync,copy_file_range", TAQUILLA_BINARY, "--nuevo-dia"},
                          "", workDir(), harness::tracedDeskEnvironment(), mostTime);
    ASSERT_TRUE(run.end.has_value());
    ASSERT_EQ(run.end->exitCode, 0) << run.errors;
    const std::string trace = readFile("syncs.strace");
    std::map<std::string, int> expected{{".", 2},
                                        {"archivo", 1},
                                        {"archivo/.2025-03-14.tmp-*", 1},
                                        {"archivo/.2025-03-14.tmp-*/movimientos.csv", 1},
                                        {"nuevo-dia.pendiente.tmp-*", 1}};
    for (int route = 1; route <= 5; ++route) {
        // The old day's file, in the archive by a link, and the fresh one before its rename.
        expected[busFileName(route)] = 1;
        expected[busFileName(route) + ".tmp-*"] = 1;
    }
    EXPECT_EQ(syncedPaths(trace, fs::canonical(workDir()).string()), expected) << trace;
    EXPECT_NE(trace.find("copy_file_range("), std::string::npos) << trace;
    EXPECT_EQ(filesIn("archivo/2025-03-14"), day);
    expectFreshDay();
}

TEST_F(NewDayTest, ARecordItsBusFileNeverTookIsVoidedBeforeTheDayIsPutAway) {
    Files day = writeSoldDay();
    // A desk killed between its record and its save: bux3 never took Luis's sale.
    const std::string orphan =
        "1741990000-4242-3,2025-03-14T07:20:00-06:00,ana@pts/3,venta,bux3,4,A,1500,Luis\r\n";
    writeFile(journal, day[journal] + orphan);
    const PipedRun run = runNewDay();
    ASSERT_TRUE(run.end.has_value());
    ASSERT_EQ(run.end->exitCode, 0) << run.errors;
    const std::string archived = readFile("archivo/2025-03-14/movimientos.csv");
    ASSERT_TRUE(archived.starts_with(day[journal] + orphan)) << archived;
    const std::string voiding = archived.substr(day[journal].size() + orphan.size());
    EXPECT_TRUE(voiding.starts_with("1741990000-4242-3,")) << voiding;
    EXPECT_NE(voiding.find(",anulacion,bux3,4,A,1500,Luis\r\n"), std::string::npos) << voiding;

    const PipedRun close =
        harness::runPiped(TAQUILLA_BINARY, {"--corte", "--csv", journalDay}, "", workDir());
    ASSERT_TRUE(close.end.has_value());
    EXPECT_NE(close.output.find("2025-03-14,central,bux3,chetumal,0,0,0,0,0,0,0.00,0.00,0.00"),
              std::string::npos)
        << close.output << close.errors;
}

TEST_F(NewDayTest, RefusedWhileADeskIsOpenAndNothingIsTouched) {
    const Files day = writeSoldDay();
    ASSERT_NO_FATAL_FAILURE(openDesk());
    const std::set<std::string> namesBefore = folderNames();
    std::map<std::string, harness::FileIdentity> identities;
    for (const auto& [name, bytes] : day) {
        identities[name] = identityOf(name);
    }
    const PipedRun run = runNewDay();
    ASSERT_NO_FATAL_FAILURE(expectRefusedForOpenDesks(run));
    EXPECT_EQ(folderNames(), namesBefore);
    for (const auto& [name, identity] : identities) {
        EXPECT_EQ(identityOf(name), identity) << name;
    }
    expectDayInPlace(day);

    ASSERT_NO_FATAL_FAILURE(enterRoute(1));
    ASSERT_NO_FATAL_FAILURE(leaveDesk());
    const PipedRun afterwards = runNewDay();
    ASSERT_TRUE(afterwards.end.has_value());
    EXPECT_EQ(afterwards.end->exitCode, 0) << afterwards.errors;
}

TEST_F(NewDayTest, RefusedWhileADeskIsOpenEvenWithTheDesksLockDeleted) {
    const Files day = writeSoldDay();
    ASSERT_NO_FATAL_FAILURE(openDesk());
    fs::remove(pathOf("taquilla.lock"));
    const PipedRun run = runNewDay();
    ASSERT_NO_FATAL_FAILURE(expectRefusedForOpenDesks(run));
    EXPECT_FALSE(fileExists("archivo"));
    expectDayInPlace(day);
    ASSERT_NO_FATAL_FAILURE(enterRoute(1));
    ASSERT_NO_FATAL_FAILURE(sellSeat(2, "Luis", '1'));
    ASSERT_NO_FATAL_FAILURE(leaveDesk());
    EXPECT_NE(busFile(1).find("2 A 150 1 Luis"), std::string::npos);
}

// A desk that starts while a new day is killed once its marker is written must finish that day,
// never serve the old one. strace holds the desk at its first flock for two seconds, the moment
// before its look for the marker or after it, while the new day happens.
TEST_F(NewDayTest, DeskStartingWhileANewDayIsCutShortFinishesThatDay) {
    const Files day = writeSoldDay();
    term.start(harness::stracePath,
               {"-f", "-o", "/dev/null", "-e", "trace=flock", "-e",
                "inject=flock:delay_enter=2000000:when=1", TAQUILLA_BINARY},
               workDir(), harness::tracedDeskEnvironment());
    const pid_t desk = harness::tracedChild(term, term.pid());
    ASSERT_GT(desk, 0);
    ASSERT_TRUE(harness::eventually(term, [&] { return harness::systemCallOf(desk) == SYS_flock; }))
        << "the desk did not reach its first lock";
    {
        // The new day, under the folder's lock as it takes it: its archive whole, its marker
        // written, then killed.
        const int folder = open(workDir().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(folder, 0);
        ASSERT_EQ(flock(folder, LOCK_EX), 0);
        fs::create_directories(pathOf("archivo/2025-03-14"));
        std::string markerText = "archivo/2025-03-14\n";
        for (const auto& [name, bytes] : day) {
            writeFile("archivo/2025-03-14/" + name, bytes);
            markerText += name + "\n";
        }
        writeFile(marker, markerText);
        close(folder);
    }
    ASSERT_TRUE(term.waitForText(texts::startUpPrompt));
    term.sendKeys("\r");
    ASSERT_NO_FATAL_FAILURE(waitForMainMenu());
    expectFreshDay();
    EXPECT_EQ(filesIn("archivo/2025-03-14"), day);
    ASSERT_NO_FATAL_FAILURE(enterRoute(1));
    ASSERT_NO_FATAL_FAILURE(leaveDesk());
}

// A new day killed while writing its marker leaves the marker's temporary file: the next new day
// sweeps it, and the day it makes is whole.
TEST_F(NewDayTest, NewDaySweepsAMarkerLeftOverHalfWritten) {
    const Files day = writeSoldDay();
    writeFile(std::string(marker) + ".tmp-Ab12Cd", "archivo/2025-03-14\nbux1");
    const PipedRun run = runNewDay();
    ASSERT_TRUE(run.end.has_value());
    EXPECT_EQ(run.end->exitCode, 0) << run.errors;
    expectFreshDay();
    EXPECT_EQ(filesIn(std::string("archivo/") + journalDay), day);
}

// A marker that cannot be written (a full disk, here a file size limit of 0) stops the day before
// it is decided: the archive just named is taken back, so the next new day gets the day's name.
TEST_F(NewDayTest, NewDayThatCannotWriteItsMarkerLeavesNoArchiveUnderTheDaysName) {
    // Without a journal the archive is only hard links, so the marker is the first byte written.
    const Files day = writeSoldDay(false);
    const PipedRun run = harness::runPiped(
        "/bin/sh",
        {"-c", "ulimit -f 0 && trap '' XFSZ && exec \"$0\" --nuevo-dia", TAQUILLA_BINARY}, "",
        workDir());
    ASSERT_TRUE(run.end.has_value());
    EXPECT_EQ(run.end->exitCode, 1);
    EXPECT_EQ(run.errors,
              "taquilla: nuevo-dia.pendiente (File too large); no se hizo el nuevo dia\n");
    expectDayInPlace(day);
    EXPECT_FALSE(fileExists(marker));
    EXPECT_EQ(archives(), std::set<std::string>{}) << "an archive was left under the day's name";

    const PipedRun again = runNewDay();
    ASSERT_TRUE(again.end.has_value());
    EXPECT_EQ(again.end->exitCode, 0) << again.errors;
    EXPECT_EQ(archives(), std::set<std::string>{today()});
    EXPECT_EQ(filesIn("archivo/" + today()), day);
}

// Another clerk swapping "archivo" for a link to a folder elsewhere, again and again, while new
// days run: nothing may be made outside the station's folder.
TEST_F(NewDayTest, ArchiveSwappedForALinkInALoopMakesNothingOutsideTheFolder) {
    const std::string elsewhere = workDir() + "-elsewhere";
    fs::create_directory(elsewhere);
    fs::create_directory(pathOf("archivo"));
    writeSoldDay();
    const pid_t swapper = fork();
    if (swapper == 0) {
        if (chdir(workDir().c_str()) != 0) {
            _exit(1);
        }
        for (;;) {
            rename("archivo", "archivo.real");
            // Only a link this loop made is taken away again.
            if (symlink(elsewhere.c_str(), "archivo") == 0) {
                unlink("archivo");
            }
            rename("archivo.real", "archivo");
        }
    }
    ASSERT_GT(swapper, 0);
    constexpr int runs = 150;
    constexpr auto mostTime = std::chrono::seconds(3);
    const auto until = std::chrono::steady_clock::now() + mostTime;
    int done = 0;
    for (int run = 0; run < runs && std::chrono::steady_clock::now() < until; ++run) {
        const PipedRun newDay = runNewDay();
        EXPECT_TRUE(newDay.end.has_value());
        done += newDay.end.has_value() && newDay.end->exitCode == 0 ? 1 : 0;
    }
    kill(swapper, SIGKILL);
    waitpid(swapper, nullptr, 0);
    std::vector<std::string> madeElsewhere;
    for (const auto& entry : fs::directory_iterator(elsewhere)) {
        madeElsewhere.push_back(entry.path().filename().string());
    }
    fs::remove_all(elsewhere);
    EXPECT_EQ(madeElsewhere, std::vector<std::string>{}) << done << " new days made";
}

TEST_F(NewDayTest, EachLaterCloseOfTheSameDayGoesToTheNextNumber) {
    std::vector<Files> days;
    for (const char* expected : {"2025-03-14", "2025-03-14.1", "2025-03-14.2"}) {
        days.push_back(writeSoldDay());
        const PipedRun run = runNewDay();
        ASSERT_TRUE(run.end.has_value());
        EXPECT_EQ(run.end->exitCode, 0) << run.errors;
        EXPECT_NE(run.output.find(std::string("archivo/") + expected + ":"), std::string::npos)
            << run.output;
    }
    EXPECT_EQ(archives(), (std::set<std::string>{"2025-03-14", "2025-03-14.1", "2025-03-14.2"}));
    EXPECT_EQ(filesIn("archivo/2025-03-14"), days[0]);
    EXPECT_EQ(filesIn("archivo/2025-03-14.2"), days[2]);
}

TEST_F(NewDayTest, WithoutAJournalTheDayIsToday) {
    const Files day = writeSoldDay(false);
    const std::string date = today();
    const PipedRun run = runNewDay();
    ASSERT_TRUE(run.end.has_value());
    EXPECT_EQ(run.end->exitCode, 0) << run.errors;
    EXPECT_EQ(run.output, "Dia archivado en archivo/" + date +
                              ": bux1.txt bux2.txt bux3.txt bux4.txt bux5.txt\n" + freshLine);
    EXPECT_EQ(filesIn("archivo/" + date), day);
    expectFreshDay();
}

TEST_F(NewDayTest, JournalWithOnlyItsHeaderIsArchivedUnderToday) {
    writeSoldDay();
    writeFile(journal, "id,fecha,ventanilla,operacion,camion,asiento,tipo,precio,pasajero\r\n");
    const PipedRun run = runNewDay();
    ASSERT_TRUE(run.end.has_value());
    EXPECT_EQ(run.end->exitCode, 0) << run.errors;
    EXPECT_EQ(archives(), std::set<std::string>{today()});
}

// What stands where a file of the day goes.
struct ForeignShape {
    const char* name;
    const char* place;
    enum { link, folder, fifo } kind;
};

void PrintTo(const ForeignShape& shape, std::ostream* out) {
    *out << shape.name;
}

class ForeignShapeTest : public NewDayTest, public ::testing::WithParamInterface<ForeignShape> {};

TEST_P(ForeignShapeTest, RefusedInOneLineTouchingNothing) {
    const ForeignShape& shape = GetParam();
    const Files day = writeSoldDay();
    const std::string place = shape.place;
    const bool isArchive = place == "archivo";
    if (!isArchive) {
        fs::remove(pathOf(place));
    }
    switch (shape.kind) {
    case ForeignShape::link:
        fs::create_symlink(workDir() + "/bux1.txt", pathOf(place));
        break;
    case ForeignShape::folder:
        if (isArchive) {
            writeFile(place, "not a folder");
        } else {
            fs::create_directory(pathOf(place));
        }
        break;
    case ForeignShape::fifo:
        ASSERT_EQ(mkfifo(pathOf(place).c_str(), 0644), 0);
        break;
    }
    const std::set<std::string> namesBefore = folderNames();
    const PipedRun run = runNewDay();
    ASSERT_TRUE(run.end.has_value());
    EXPECT_EQ(run.end->exitCode, 1);
    EXPECT_EQ(run.output, "");
    EXPECT_EQ(run.errors,
              "taquilla: " + place + " (no es un archivo normal); no se hizo el nuevo dia\n");
    std::set<std::string> namesAfter = namesBefore;
    namesAfter.insert("taquilla.lock");
    EXPECT_EQ(folderNames(), namesAfter);
    for (const auto& [name, bytes] : day) {
        if (name != place) {
            EXPECT_EQ(readFile(name), bytes) << name;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    InTheDaysPlace, ForeignShapeTest,
    ::testing::Values(ForeignShape{"BusFileLink", "bux2.txt", ForeignShape::link},
                      ForeignShape{"BusFileFolder", "bux3.txt", ForeignShape::folder},
                      ForeignShape{"BusFileFifo", "bux5.txt", ForeignShape::fifo},
                      ForeignShape{"JournalLink", "movimientos.csv", ForeignShape::link},
                      ForeignShape{"ArchiveLink", "archivo", ForeignShape::link},
                      ForeignShape{"ArchiveFile", "archivo", ForeignShape::folder}),
    [](const ::testing::TestParamInfo<ForeignShape>& param) { return param.param.name; });

// The folder as a new day killed at one of its steps leaves it.
struct Interruption {
    const char* name;
    enum { temporaryArchive, archiveWithoutMarker, markerOnly, markerAndTwoBuses, markerAndAll } at;
};

void PrintTo(const Interruption& interruption, std::ostream* out) {
    *out << interruption.name;
}

// How the folder is next used: another new day, or a desk.
enum class NextRun { newDay, desk };

class InterruptedTest : public NewDayTest,
                        public ::testing::WithParamInterface<std::tuple<Interruption, NextRun>> {
protected:
    // Leaves the folder as the interruption did; answers the old day.
    Files interrupt(const Interruption& interruption) const {
        const Files day = writeSoldDay();
        fs::create_directory(pathOf("archivo"));
        if (interruption.at == Interruption::temporaryArchive) {
            fs::create_directory(pathOf("archivo/.2025-03-14.tmp-Ab12Cd"));
            writeFile("archivo/.2025-03-14.tmp-Ab12Cd/bux1.txt", day.at("bux1.txt").substr(0, 9));
            return day;
        }
        fs::create_directory(pathOf("archivo/2025-03-14"));
        std::string markerText = "archivo/2025-03-14\n";
        for (const auto& [name, bytes] : day) {
            writeFile("archivo/2025-03-14/" + name, bytes);
            markerText += name + "\n";
        }
        if (interruption.at == Interruption::archiveWithoutMarker) {
            return day;
        }
        writeFile(marker, markerText);
        const int replaced = interruption.at == Interruption::markerOnly          ? 0
                             : interruption.at == Interruption::markerAndTwoBuses ? 2
                                                                                  : 5;
        for (int route = 1; route <= replaced; ++route) {
            writeFile(busFileName(route), busFileText(busCapacities[route - 1]));
        }
        if (replaced == 5) {
            fs::remove(pathOf(journal));
        }
        return day;
    }

    static bool decided(const Interruption& interruption) {
        return interruption.at != Interruption::temporaryArchive &&
               interruption.at != Interruption::archiveWithoutMarker;
    }
};

TEST_P(InterruptedTest, NextRunFindsOneDayWhole) {
    const auto& [interruption, next] = GetParam();
    const Files day = interrupt(interruption);
    if (next == NextRun::newDay) {
        const PipedRun run = runNewDay();
        ASSERT_TRUE(run.end.has_value());
        EXPECT_EQ(run.end->exitCode, 0) << run.errors;
        expectFreshDay();
        const bool archivedBefore = interruption.at != Interruption::temporaryArchive;
        const std::string archive =
            decided(interruption) || !archivedBefore ? "2025-03-14" : "2025-03-14.1";
        EXPECT_EQ(filesIn("archivo/" + archive), day);
        EXPECT_EQ(archives().size(), archivedBefore && !decided(interruption) ? 2u : 1u)
            << "a leftover temporary archive was kept, or a decided day archived twice";
        if (decided(interruption)) {
            EXPECT_EQ(run.output, std::string("Se termino el nuevo dia que quedo a medias; el "
                                              "dia anterior esta en archivo/2025-03-14\n") +
                                      freshLine);
        }
        return;
    }
    ASSERT_NO_FATAL_FAILURE(openDesk());
    if (decided(interruption)) {
        expectFreshDay();
        EXPECT_EQ(filesIn("archivo/2025-03-14"), day);
    } else {
        expectDayInPlace(day);
        EXPECT_FALSE(fileExists(marker));
    }
    ASSERT_NO_FATAL_FAILURE(enterRoute(5));
    ASSERT_NO_FATAL_FAILURE(leaveDesk());
}

INSTANTIATE_TEST_SUITE_P(
    AtEachStep, InterruptedTest,
    ::testing::Combine(
        ::testing::Values(Interruption{"TemporaryArchiveLeft", Interruption::temporaryArchive},
                          Interruption{"ArchiveNamedBeforeTheMarker",
                                       Interruption::archiveWithoutMarker},
                          Interruption{"MarkerWritten", Interruption::markerOnly},
                          Interruption{"TwoBusesReplaced", Interruption::markerAndTwoBuses},
                          Interruption{"AllReplacedMarkerLeft", Interruption::markerAndAll}),
        ::testing::Values(NextRun::newDay, NextRun::desk)),
    [](const auto& param) {
        return std::string(std::get<0>(param.param).name) +
               (std::get<1>(param.param) == NextRun::newDay ? "ThenNewDay" : "ThenDesk");
    });

} // namespace
