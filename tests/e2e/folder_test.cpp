// The folder as an attacker or an unlucky station leaves it: links, folders and fifos where the
// desk's files go, files it may not read, damaged lines, and a desk started without its
// standard output. Scripts drive the desk through a pipe, so each case is a whole run.

#include "desk_test_fixture.h"
#include "piped_run.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

using harness::busCapacities;
using harness::busFileName;
using harness::BusFileSeat;
using harness::busFileText;
using harness::PipedRun;
using harness::runPiped;

// A user with no rights of its own, for files root could read whatever their mode.
constexpr uid_t nobody = 65534;
// Used only when the tests run as root; it must then exist at this path.
constexpr char setpriv[] = "/usr/bin/setpriv";

// The search resumes one character after each match, so overlapping matches count too: "aa" is
// found twice in "aaa".
std::size_t occurrences(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

// Keeps the files a link may point at beside the desk's folder, under the folder's own path plus
// "-" and a name, so that a check of the folder's names doesn't see them. Tests lay out the folder
// first, hand it over if a file's mode must count, and then run the desk.
class FolderTest : public harness::DeskTest {
protected:
    // A file of the machine's outside the desk's folder, which a link in the folder points at.
    std::string outsidePath(const std::string& name) const { return workDir() + "-" + name; }

    // The error code keeps a file that is already gone from throwing, so the base class still gets
    // to clean up.
    void TearDown() override {
        for (const std::string& path : outsideFiles) {
            std::error_code ignored;
            fs::remove(path, ignored);
        }
        DeskTest::TearDown();
    }

    std::string makeOutsideFile(const std::string& name, const std::string& bytes) {
        const std::string path = outsidePath(name);
        // Noted before it is written, so TearDown removes it even if a later step of the test
        // fails.
        outsideFiles.push_back(path);
        // The unnamed stream closes at the end of this statement, so the bytes are in the file
        // before the mode changes and the desk runs.
        std::ofstream(path, std::ios::binary) << bytes;
        chmod(path.c_str(), 0600);
        return path;
    }

    // The desk through a pipe, as root or, where a file's mode must count, as a user without
    // rights of its own.
    PipedRun runDesk(const std::string& script, bool withoutRights = false) const {
        // File modes already bind a user who isn't root, so only root has to step down to another
        // user.
        if (!withoutRights || geteuid() != 0) {
            return runPiped(TAQUILLA_BINARY, {}, script, workDir());
        }
        // setpriv changes the ids and then becomes the desk, so the end seen by the test is the
        // desk's own. Clearing the groups matters because a group kept from root could still grant
        // access.
        return runPiped(setpriv,
                        {"--reuid=65534", "--regid=65534", "--clear-groups", TAQUILLA_BINARY},
                        script, workDir());
    }

    // Hands the folder and what is in it to the user without rights.
    void giveFolderAway() const {
        // Giving files to another user takes root. Anyone else made these files and also runs the
        // desk as their owner, so nothing needs handing over.
        if (geteuid() != 0) {
            return;
        }
        ASSERT_EQ(chown(workDir().c_str(), nobody, nobody), 0);
        for (const auto& entry : fs::directory_iterator(workDir())) {
            // lchown changes a link itself; chown would follow it and hand over the file outside
            // the folder.
            ASSERT_EQ(lchown(entry.path().c_str(), nobody, nobody), 0);
        }
    }

    // A file that can't be opened gives an empty string, the same as an empty file.
    std::string contentOfOutside(const std::string& path) const {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        return bytes.str();
    }

private:
    std::vector<std::string> outsideFiles;
};

// What stands at bux2.txt, and the line the clerk reads about it at start-up.
struct BusFileShape {
    const char* name;
    enum { linkOutside, danglingLink, folder, fifo, unreadable } kind;
    const char* news;
};

void PrintTo(const BusFileShape& shape, std::ostream* out) {
    *out << shape.name;
}

class BusFileShapeTest : public FolderTest, public ::testing::WithParamInterface<BusFileShape> {};

// Puts something other than a readable plain file in bus 2's place and runs a whole session
// against it. The desk must name the problem, refuse both a sale and a cancellation on that route,
// end with status 1, and leave the object, its target and the other four buses as they were.
TEST_P(BusFileShapeTest, BusIsReportedTakesNoChangeAndNothingOutsideIsTouched) {
    const BusFileShape& shape = GetParam();
    // A valid file for bus 2, with seat 3 sold. Read through the link it would load without
    // complaint, so only the desk's check of what stands there can bring up the expected line.
    const std::string sold = busFileText(15, {{3, 'E', "255", 1, "Rosa"}});
    writeEmptyBusFiles();
    fs::remove(pathOf("bux2.txt"));
    // Made for every shape, even those that don't link to it, so the check of its content at the
    // end holds for all of them.
    const std::string outsideFile = makeOutsideFile("bux2.txt", sold);
    const std::string danglingTarget = outsidePath("nothing.txt");
    switch (shape.kind) {
    case BusFileShape::linkOutside:
        fs::create_symlink(outsideFile, pathOf("bux2.txt"));
        break;
    case BusFileShape::danglingLink:
        fs::create_symlink(danglingTarget, pathOf("bux2.txt"));
        break;
    case BusFileShape::folder:
        fs::create_directory(pathOf("bux2.txt"));
        break;
    case BusFileShape::fifo:
        ASSERT_EQ(mkfifo(pathOf("bux2.txt").c_str(), 0644), 0);
        break;
    case BusFileShape::unreadable:
        writeFile("bux2.txt", sold);
        // Mode 0 shuts out the owner as well, so the file stays unreadable after the folder is
        // given to the user who runs the desk.
        chmod(pathOf("bux2.txt").c_str(), 0);
        break;
    }
    const bool withoutRights = shape.kind == BusFileShape::unreadable;
    if (withoutRights) {
        ASSERT_NO_FATAL_FAILURE(giveFolderAway());
    }
    // symlink_status looks at the link itself. Following it would report the target's type, and
    // for the dangling link no file at all.
    const fs::file_type typeBefore = fs::symlink_status(pathOf("bux2.txt")).type();
    // The names expected after the run are those there before it plus the lock file, the one new
    // name allowed.
    std::set<std::string> namesAfter = folderNames();
    namesAfter.insert("taquilla.lock");

    // The start-up key, the key after the news, route 2 and its sale and cancellation, each
    // refused with a key, then leave the route and the desk, and the farewell's key.
    const PipedRun run = runDesk(" \r2s1 2 66 ", withoutRights);
    ASSERT_TRUE(run.end.has_value()) << run.output;
    EXPECT_EQ(run.end->exitCode, 1) << "the file that could not be saved went unreported";
    EXPECT_NE(run.output.find(shape.news), std::string::npos) << run.output;
    // Twice: once for the sale and once for the cancellation.
    EXPECT_EQ(occurrences(run.output, "El archivo bux2.txt no se puede guardar; no se vende ni se "
                                      "cancela en este camion"),
              2u)
        << run.output;
    // The refusal must come before a seat is asked for. If the prompt did appear, the script's
    // later keys would answer the wrong questions.
    EXPECT_EQ(run.output.find("seleccione numero de asiento"), std::string::npos) << run.output;
    // A file that can't be read must not be reported as damaged, which is a different case with a
    // copy of its own.
    EXPECT_EQ(run.output.find("da\u00f1ado"), std::string::npos) << run.output;

    EXPECT_EQ(fs::symlink_status(pathOf("bux2.txt")).type(), typeBefore);
    EXPECT_EQ(folderNames(), namesAfter) << "a copy or a temporary file was left";
    EXPECT_EQ(contentOfOutside(outsideFile), sold);
    EXPECT_FALSE(fs::exists(danglingTarget)) << "a file was made outside the folder";
    // Route 2 is left out because its file is the one replaced.
    for (const int route : {1, 3, 4, 5}) {
        EXPECT_EQ(busFile(route), busFileText(busCapacities[route - 1])) << busFileName(route);
    }
}

INSTANTIATE_TEST_SUITE_P(
    InTheFilesPlace, BusFileShapeTest,
    ::testing::Values(
        BusFileShape{"LinkToAFileOutside", BusFileShape::linkOutside,
                     "El archivo bux2.txt no es un archivo normal; no se leera ni se guardara "
                     "sobre el"},
        BusFileShape{"DanglingLink", BusFileShape::danglingLink,
                     "El archivo bux2.txt no es un archivo normal; no se leera ni se guardara "
                     "sobre el"},
        BusFileShape{"Folder", BusFileShape::folder,
                     "El archivo bux2.txt no es un archivo normal; no se leera ni se guardara "
                     "sobre el"},
        BusFileShape{"Fifo", BusFileShape::fifo,
                     "El archivo bux2.txt no es un archivo normal; no se leera ni se guardara "
                     "sobre el"},
        BusFileShape{"ModeZero", BusFileShape::unreadable,
                     "El archivo bux2.txt no se puede leer (no hay permiso); no se guardara "
                     "sobre el"}),
    [](const ::testing::TestParamInfo<BusFileShape>& param) { return param.param.name; });

// What stands at taquilla.lock.
struct LockShape {
    const char* name;
    // A hard link has the type of a plain file, so the type alone can't tell it from a proper
    // lock; its link count, above one, can.
    enum { linkOutside, danglingLink, hardLinkOutside, folder, fifo } kind;
};

void PrintTo(const LockShape& shape, std::ostream* out) {
    *out << shape.name;
}

class LockShapeTest : public FolderTest, public ::testing::WithParamInterface<LockShape> {};

// With anything but a plain file of its own at the lock's name, the desk must end with status 1
// before it draws a screen. The script would carry a started desk through to its farewell, so
// empty output shows that it never started.
TEST_P(LockShapeTest, DeskSaysSoInOneLineAndTouchesNothing) {
    const LockShape& shape = GetParam();
    writeEmptyBusFiles();
    const std::string outsideFile = makeOutsideFile("somefile", "the station's own notes\n");
    const std::string danglingTarget = outsidePath("nothing");
    switch (shape.kind) {
    case LockShape::linkOutside:
        fs::create_symlink(outsideFile, pathOf("taquilla.lock"));
        break;
    case LockShape::danglingLink:
        fs::create_symlink(danglingTarget, pathOf("taquilla.lock"));
        break;
    case LockShape::hardLinkOutside:
        // Both names share one file, so a write or truncation through taquilla.lock would show in
        // the outside file's content. The two paths must be on the same file system.
        fs::create_hard_link(outsideFile, pathOf("taquilla.lock"));
        break;
    case LockShape::folder:
        fs::create_directory(pathOf("taquilla.lock"));
        break;
    case LockShape::fifo:
        ASSERT_EQ(mkfifo(pathOf("taquilla.lock").c_str(), 0644), 0);
        break;
    }
    // No name is added here, unlike in the bus file test: the lock's name is already taken, and
    // the desk must create nothing else.
    const std::set<std::string> namesBefore = folderNames();

    const PipedRun run = runDesk(" 6 ");
    ASSERT_TRUE(run.end.has_value());
    EXPECT_EQ(run.end->exitCode, 1);
    EXPECT_EQ(run.output, "") << "the desk started all the same";
    EXPECT_EQ(run.errors,
              "taquilla.lock no es un archivo normal; la taquilla no se abre en esta carpeta\n");
    EXPECT_EQ(contentOfOutside(outsideFile), "the station's own notes\n");
    EXPECT_FALSE(fs::exists(danglingTarget)) << "a file was made outside the folder";
    EXPECT_EQ(folderNames(), namesBefore);
    for (int route = 1; route <= 5; ++route) {
        EXPECT_EQ(busFile(route), busFileText(busCapacities[route - 1])) << busFileName(route);
    }
}

INSTANTIATE_TEST_SUITE_P(
    InTheLocksPlace, LockShapeTest,
    ::testing::Values(LockShape{"LinkToAFileOutside", LockShape::linkOutside},
                      LockShape{"DanglingLink", LockShape::danglingLink},
                      LockShape{"HardLinkToAFileOutside", LockShape::hardLinkOutside},
                      LockShape{"Folder", LockShape::folder}, LockShape{"Fifo", LockShape::fifo}),
    [](const ::testing::TestParamInfo<LockShape>& param) { return param.param.name; });

// The desk must lock through a file it can't write to, then sell a seat and end with status 0. The
// script enters route 1, sells seat 2 to Luis with type key 1, confirms, and leaves; the bus file
// then holds that seat as type A at 150.
TEST_F(FolderTest, LockFileThatMayOnlyBeReadStillLetsTheDeskServe) {
    writeEmptyBusFiles();
    writeFile("taquilla.lock", "");
    ASSERT_NO_FATAL_FAILURE(giveFolderAway());
    // Made by another user, for us to read only.
    if (geteuid() == 0) {
        // Comes after the folder is given away, because that step hands over the lock file too.
        // Left as its owner, the desk's user could change the mode back.
        ASSERT_EQ(chown(pathOf("taquilla.lock").c_str(), 0, 0), 0);
    }
    chmod(pathOf("taquilla.lock").c_str(), 0444);
    const PipedRun run = runDesk(" 1s12\nLuis\n1s66 ", true);
    ASSERT_TRUE(run.end.has_value());
    EXPECT_EQ(run.end->exitCode, 0) << run.errors;
    EXPECT_EQ(readFile("taquilla.lock"), "");
    EXPECT_EQ(busFile(1), busFileText(20, {{2, 'A', "150", 1, "Luis"}}));
}

// A marker that exists but can't be read must stop the desk at once, with the file and the reason
// on standard error. Going on as if there were no marker would open the desk on a half-finished
// new day.
TEST_F(FolderTest, UnreadableNewDayMarkerIsReportedWithItsReason) {
    writeEmptyBusFiles();
    writeFile("nuevo-dia.pendiente", "archivo/2025-03-14\nbux1.txt\n");
    chmod(pathOf("nuevo-dia.pendiente").c_str(), 0);
    giveFolderAway();
    const PipedRun run = runDesk(" 6 ", true);
    ASSERT_TRUE(run.end.has_value());
    EXPECT_EQ(run.end->exitCode, 1);
    EXPECT_EQ(run.output, "");
    EXPECT_EQ(run.errors, "taquilla: el nuevo dia quedo a medias y no se pudo terminar: "
                          "nuevo-dia.pendiente (no hay permiso)\n");
    for (int route = 1; route <= 5; ++route) {
        EXPECT_EQ(busFile(route), busFileText(busCapacities[route - 1])) << busFileName(route);
    }
}

// With descriptor 1 closed, the next file a process opens takes that number, and whatever is
// written to standard output lands in it. The sale has to reach the bus file and the journal with
// no screen text in either.
TEST_F(FolderTest, DeskStartedWithoutStandardOutputWritesNoScreenIntoItsFiles) {
    writeEmptyBusFiles();
    // The argument after the command string becomes $0, so the desk's path needs no quoting inside
    // the script. exec replaces the shell, which makes the exit status the desk's own.
    const PipedRun run = runPiped("/bin/sh", {"-c", "exec \"$0\" >&-", TAQUILLA_BINARY},
                                  " 1s12\nLuis\n1s66 ", workDir());
    ASSERT_TRUE(run.end.has_value());
    EXPECT_EQ(run.end->exitCode, 0) << run.errors;
    // Nothing but the bus files and the journal holds a byte: no screen went into a file the
    // desk opened.
    for (const std::string& name : folderNames()) {
        // The files passed over here are checked by their content below or rightly hold bytes; the
        // rest, such as the lock, must be empty.
        if (!name.ends_with(".txt") && name != "movimientos.csv") {
            EXPECT_EQ(readFile(name), "") << name;
        }
    }
    const std::string journal = readFile("movimientos.csv");
    EXPECT_EQ(std::count(journal.begin(), journal.end(), '\n'), 2) << "a header and one record";
    EXPECT_EQ(busFile(1), busFileText(20, {{2, 'A', "150", 1, "Luis"}}));
}

// A bus 1 file with damage of one kind; every seat it holds as sold must stay unsellable.
struct DamagedBusFile {
    const char* name;
    std::string content;
    std::vector<int> soldInFile; // seats the file holds as sold, readable or not
    const char* heldNews;        // the held seats' line, or nullptr when none is held
};

void PrintTo(const DamagedBusFile& damaged, std::ostream* out) {
    *out << damaged.name;
}

// These give the counters A= 2, E= 1 and N= 1, which the damage cases search for in the text. A
// change here must be carried into those cases.
const std::vector<BusFileSeat> soldOnBusOne = {{3, 'E', "127.5", 1, "Ana"},
                                               {5, 'A', "150", 1, "Beto"},
                                               {8, 'N', "75", 1, "Caro"},
                                               {12, 'A', "150", 1, "Dora"}};

// Replaces the first match only, so "7 x 0 0 x" changes seat 7 and not seat 17, which comes later.
// `from` must occur in the text: otherwise find gives npos and replace throws.
std::string busOneWith(const std::string& from, const std::string& to) {
    std::string text = busFileText(20, soldOnBusOne);
    text.replace(text.find(from), from.size(), to);
    return text;
}

class DamagedBusFileTest : public FolderTest,
                           public ::testing::WithParamInterface<DamagedBusFile> {};

// Tries to sell every seat the damaged file held as sold and counts one refusal for each. It also
// requires a copy of the damaged file, byte for byte, and a rewritten file that the next run loads
// without complaint.
TEST_P(DamagedBusFileTest, NoSeatTheFileHeldAsSoldCanBeSoldAgain) {
    const DamagedBusFile& damaged = GetParam();
    writeEmptyBusFiles();
    writeFile("bux1.txt", damaged.content);

    // The start-up key, the key after the news, route 1; then an attempt to sell each seat,
    // whose refusal takes a key; leave the route and the desk, and the farewell's key.
    std::string script = " \r1s";
    // For seat 7 this adds "17", Enter and a space: 1 picks the sale, 7 is the seat, and the space
    // dismisses the refusal.
    for (const int seat : damaged.soldInFile) {
        script += "1" + std::to_string(seat) + "\n ";
    }
    script += "66 ";
    const PipedRun run = runDesk(script);
    ASSERT_TRUE(run.end.has_value()) << run.output;
    EXPECT_EQ(run.end->exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("El archivo bux1.txt esta da\u00f1ado; se guardo una copia en "
                              "bux1.txt.damaged"),
              std::string::npos)
        << run.output;
    if (damaged.heldNews != nullptr) {
        // The line break makes the list end there, so a desk that held back more seats than
        // expected fails: "7" doesn't match "7, 9".
        EXPECT_NE(run.output.find(std::string(damaged.heldNews) + "\n"), std::string::npos)
            << run.output;
    } else {
        EXPECT_EQ(run.output.find("Asientos ilegibles"), std::string::npos) << run.output;
    }
    EXPECT_EQ(run.output.find(texts::namePrompt), std::string::npos) << "a sold seat was offered";
    // Either refusal will do, but together they must number the attempts; fewer means that a seat
    // got through or a key went astray.
    EXPECT_EQ(occurrences(run.output, texts::seatTaken) +
                  occurrences(run.output, texts::seatNotForSale),
              damaged.soldInFile.size());
    EXPECT_EQ(readFile("bux1.txt.damaged"), damaged.content);
    // The file written back loads whole: a second run says nothing of damage.
    const PipedRun second = runDesk(" 6 ");
    ASSERT_TRUE(second.end.has_value());
    EXPECT_EQ(second.output.find("da\u00f1ado"), std::string::npos) << second.output;
}

// Seats with unreadable lines count as sold even where the undamaged file had them free, as with
// seat 7 in the first case, since a sale can't be ruled out. Lines out of order, bad counters and
// text after the last seat leave the seat lines readable, so those cases expect no seat held back.
INSTANTIATE_TEST_SUITE_P(
    Damage, DamagedBusFileTest,
    ::testing::Values(
        DamagedBusFile{"BadLineInTheMiddle",
                       busOneWith("7 x 0 0 x", "7 Q abc 1 Bad"),
                       {3, 5, 7, 8, 12},
                       "Asientos ilegibles (apartados): 7"},
        DamagedBusFile{"BadLineAtTheEnd",
                       busOneWith("20 x 0 0 x", "20 A 150 1"),
                       {3, 5, 8, 12, 20},
                       "Asientos ilegibles (apartados): 20"},
        DamagedBusFile{"TwoBadLines",
                       busOneWith("9 x 0 0 x\n10 x", "9 Q abc 1 Bad\n10 A ? 1 Eva"),
                       {3, 5, 8, 9, 10, 12},
                       "Asientos ilegibles (apartados): 9, 10"},
        DamagedBusFile{"NumberOutOfPlace",
                       busOneWith("5 A 150 1 Beto\n6 x 0 0 x", "6 x 0 0 x\n5 A 150 1 Beto"),
                       {3, 5, 8, 12},
                       nullptr},
        DamagedBusFile{
            "CounterOutOfRange", busOneWith("A= 2", "A= 2147483647"), {3, 5, 8, 12}, nullptr},
        DamagedBusFile{"CounterBelowZero", busOneWith("E= 1", "E= -100"), {3, 5, 8, 12}, nullptr},
        DamagedBusFile{"TrailingJunk",
                       busFileText(20, soldOnBusOne) + "21 A 150 1 Zoe\n%%%\n",
                       {3, 5, 8, 12},
                       nullptr},
        DamagedBusFile{"ControlCharacterInAName",
                       busOneWith("12 A 150 1 Dora", "12 A 150 1 Do\x1b[2Jra"),
                       {3, 5, 8, 12},
                       "Asientos ilegibles (apartados): 12"}),
    [](const ::testing::TestParamInfo<DamagedBusFile>& param) { return param.param.name; });

} // namespace
