// -C CARPETA: every command works in the folder it names, from wherever it is started, and the
// office commands refuse a folder that is not a station's.

#include "desk_test_fixture.h"
#include "journal_samples.h"
#include "piped_run.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <ostream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

using harness::PipedRun;
using harness::runPiped;

// Each test runs the real program in a child process and judges it by its exit code, its two
// output streams and the files on disk. The fixture prepares the working folder, and SetUp adds an
// empty subfolder from which runElsewhere starts the program. A command that used its starting
// folder instead of the named one would miss the files written for the test or leave something in
// the subfolder. run.end is optional, so it is asserted before the exit code is read from it.
constexpr char elsewhere[] = "otra";

// The working folder is the station; commands are started from an empty folder inside it.
class FolderOptionTest : public harness::DeskTest {
protected:
    // The base goes first because create_directory makes only the last level of a path: the
    // working folder must already exist.
    void SetUp() override {
        DeskTest::SetUp();
        fs::create_directory(pathOf(elsewhere));
    }

    // Started here, ".." is the station.
    PipedRun runElsewhere(const std::vector<std::string>& arguments,
                          const std::string& input = "") const {
        return runPiped(TAQUILLA_BINARY, arguments, input, pathOf(elsewhere).string());
    }

    bool elsewhereIsEmpty() const { return fs::is_empty(pathOf(elsewhere)); }
};

// Where -C stands among the other words, and how the folder is spelled, changes nothing.
struct OrderCase {
    // Becomes the end of the test's name in GoogleTest, so it must be unique in the suite and hold
    // only letters, digits or underscores.
    const char* name;
    std::vector<std::string> arguments; // STATION stands for the station's full name
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// OrderCase. Failures then show the row's name.
void PrintTo(const OrderCase& row, std::ostream* stream) {
    *stream << row.name;
}

class CloseOrderTest : public FolderOptionTest, public testing::WithParamInterface<OrderCase> {};

// The expected report comes from a run inside the station without the option, so no report text is
// fixed here. The name in the bus file is split after \xF1 because a hex escape takes in all hex
// digits that follow, and the "a" of "aki" is one.
TEST_P(CloseOrderTest, CloseIsTheNamedFoldersWhereverTheOptionStands) {
    writeEmptyBusFiles();
    writeFile("movimientos.csv", testDayJournal);
    // The journal's last line has no line end; bux1 bears it out.
    writeFile("bux1.txt", harness::busFileText(20, {{4, 'N', "75", 1,
                                                     "I\xF1"
                                                     "aki"}}));
    const PipedRun inPlace = runPiped(TAQUILLA_BINARY, {"--corte", "2026-12-22"}, "", workDir());
    ASSERT_TRUE(inPlace.end.has_value());
    ASSERT_EQ(inPlace.end->exitCode, 0) << inPlace.errors;
    // Without this, two reports that both missed the journal's sales would still compare equal
    // below.
    ASSERT_NE(inPlace.output.find("Ventanilla ana@pts/3\n"), std::string::npos) << inPlace.output;

    std::vector<std::string> arguments;
    // The station's full name is known only while the test runs, so it is put in here: {"-C",
    // "STATION", "--corte", "2026-12-22"} gets workDir() as its second word.
    for (const std::string& word : GetParam().arguments) {
        arguments.push_back(word == "STATION" ? workDir() : word);
    }
    const PipedRun run = runElsewhere(arguments);
    ASSERT_TRUE(run.end.has_value());
    EXPECT_EQ(run.end->exitCode, 0);
    EXPECT_EQ(run.errors, "");
    EXPECT_EQ(run.output, inPlace.output);
    EXPECT_TRUE(elsewhereIsEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    CommandLine, CloseOrderTest,
    testing::Values(OrderCase{"first", {"-C", "STATION", "--corte", "2026-12-22"}},
                    OrderCase{"amongTheCloseWords", {"--corte", "-C", "STATION", "2026-12-22"}},
                    OrderCase{"longLast", {"--corte", "2026-12-22", "--carpeta", "STATION"}},
                    OrderCase{"relative", {"--carpeta", "..", "--corte", "2026-12-22"}}),
    [](const testing::TestParamInfo<OrderCase>& testCase) { return testCase.param.name; });

TEST_F(FolderOptionTest, NewDayIsMadeInTheNamedFolder) {
    writeEmptyBusFiles();
    // A day whose journal stands for its bus files, so the new day voids nothing.
    const std::string day = std::string(journalHeader) +
                            "1766330000-1000-1,2026-12-21T19:00:00-06:00,luis@pts/4,venta,bux2,2,"
                            "A,300,Gil\r\n";
    writeFile("movimientos.csv", day);
    // Agrees with the journal's row: bux2, 2, A, 300, Gil.
    writeFile("bux2.txt", harness::busFileText(15, {{2, 'A', "300", 1, "Gil"}}));
    const PipedRun run = runElsewhere({"--nuevo-dia", "-C", workDir()});
    ASSERT_TRUE(run.end.has_value());
    EXPECT_EQ(run.end->exitCode, 0) << run.errors;
    // The archive is named for the day in the journal, 2026-12-21, whatever the date of the test
    // run.
    EXPECT_TRUE(run.output.starts_with("Dia archivado en archivo/2026-12-21: ")) << run.output;
    EXPECT_EQ(readFile("archivo/2026-12-21/movimientos.csv"), day);
    // The journal must be moved, not copied.
    EXPECT_FALSE(fileExists("movimientos.csv"));
    EXPECT_EQ(busFile(1), harness::busFileText(20));
    EXPECT_TRUE(elsewhereIsEmpty());
}

TEST_F(FolderOptionTest, DesksOpenInTheNamedFolderAreListed) {
    writeEmptyBusFiles();
    // A failed ASSERT inside openDesk returns only from openDesk. This macro ends the test too,
    // before term.pid() is used for a desk that did not open.
    ASSERT_NO_FATAL_FAILURE(openDesk());
    const PipedRun run = runElsewhere({"-C", "..", "--taquillas"});
    ASSERT_TRUE(run.end.has_value());
    EXPECT_EQ(run.end->exitCode, 0);
    EXPECT_EQ(run.errors, "");
    EXPECT_TRUE(run.output.starts_with("proceso " + std::to_string(term.pid()) + ", terminal "))
        << run.output;
    EXPECT_TRUE(elsewhereIsEmpty());
}

TEST_F(FolderOptionTest, DeskSellsInTheNamedFolder) {
    writeEmptyBusFiles();
    const PipedRun run = runElsewhere({"--carpeta", workDir()}, " 1s12\nLuis\n1s66 ");
    ASSERT_TRUE(run.end.has_value());
    EXPECT_EQ(run.end->exitCode, 0) << run.errors;
    EXPECT_EQ(busFile(1), harness::busFileText(20, {{2, 'A', "150", 1, "Luis"}}));
    EXPECT_TRUE(elsewhereIsEmpty());
}

TEST_F(FolderOptionTest, DeskMakesItsFirstRunInAnEmptyNamedFolder) {
    // Here the program starts in the working folder and "otra" is relative to it. Neither folder
    // has bus files yet.
    const PipedRun run = runPiped(TAQUILLA_BINARY, {"-C", elsewhere}, " ", workDir());
    ASSERT_TRUE(run.end.has_value());
    EXPECT_EQ(run.end->exitCode, 0) << run.errors;
    // A desk that ignored the option would make its files where it was started, and both checks
    // would fail.
    for (int route = 1; route <= 5; ++route) {
        EXPECT_TRUE(fileExists(std::string(elsewhere) + "/" + harness::busFileName(route)));
        EXPECT_FALSE(fileExists(harness::busFileName(route)));
    }
}

struct OutsideCase {
    const char* name;
    std::vector<std::string> arguments; // run in the working folder, with no bus file in it
    // The option the message must begin with: for "--corte --csv -C otra" it is --corte.
    const char* option;
    const char* folderNamed; // nullptr: the working folder, by its full name
};

void PrintTo(const OutsideCase& row, std::ostream* stream) {
    *stream << row.name;
}

class OutsideAStationTest : public FolderOptionTest,
                            public testing::WithParamInterface<OutsideCase> {};

// A journal alone, as a copy might be, makes no station.
TEST_P(OutsideAStationTest, OfficeCommandIsRefusedNamingTheFolderAndTouchingNothing) {
    const OutsideCase& row = GetParam();
    // Both folders get a journal, so whichever one a case names is refused despite having one.
    writeFile("movimientos.csv", testDayJournal);
    writeFile(std::string(elsewhere) + "/movimientos.csv", testDayJournal);
    const PipedRun run = runPiped(TAQUILLA_BINARY, row.arguments, "", workDir());
    ASSERT_TRUE(run.end.has_value());
    EXPECT_EQ(run.end->exitCode, 1);
    EXPECT_EQ(run.output, "");
    // A folder given with the option is reported as it was spelled, "otra"; otherwise the full
    // name is expected, with symbolic links resolved by canonical.
    const std::string folder =
        row.folderNamed != nullptr ? row.folderNamed : fs::canonical(workDir()).string();
    EXPECT_EQ(run.errors, "taquilla: " + std::string(row.option) + ": la carpeta \"" + folder +
                              "\" no tiene archivos de camion (bux1.txt a bux5.txt); indique "
                              "la de la central con -C CARPETA\n");
    // The exact set also rules out new bus files or an archive folder.
    EXPECT_EQ(folderNames(), (std::set<std::string>{elsewhere, "movimientos.csv"}));
    EXPECT_EQ(readFile("movimientos.csv"), testDayJournal);
    EXPECT_EQ(fs::directory_iterator(pathOf(elsewhere))->path().filename(), "movimientos.csv");
}

INSTANTIATE_TEST_SUITE_P(
    CommandLine, OutsideAStationTest,
    testing::Values(
        OutsideCase{"close", {"--corte", "2026-12-22"}, "--corte", nullptr},
        OutsideCase{"newDay", {"--nuevo-dia"}, "--nuevo-dia", nullptr},
        OutsideCase{"desks", {"--taquillas"}, "--taquillas", nullptr},
        OutsideCase{"closeOfTheNamedFolder", {"--corte", "--csv", "-C", "otra"}, "--corte", "otra"},
        OutsideCase{"newDayOfTheNamedFolder", {"-C", "otra", "--nuevo-dia"}, "--nuevo-dia", "otra"},
        OutsideCase{
            "desksOfTheNamedFolder", {"--carpeta", "otra", "--taquillas"}, "--taquillas", "otra"}),
    [](const testing::TestParamInfo<OutsideCase>& testCase) { return testCase.param.name; });

// One bus file, of any kind, is enough: what is wrong with the others is the command's to say.
TEST_F(FolderOptionTest, OneBusFileMakesAStation) {
    writeFile("movimientos.csv", testDayJournal);
    // The link's target does not exist, so bux5.txt is a name in the folder that cannot be opened.
    // A check that followed the link, as fs::exists does, would find no bus file and refuse the
    // station.
    fs::create_symlink("nothing", pathOf("bux5.txt"));
    const PipedRun run = runElsewhere({"-C", "..", "--corte", "2026-12-22"});
    ASSERT_TRUE(run.end.has_value());
    EXPECT_EQ(run.end->exitCode, 0) << run.errors;
    EXPECT_TRUE(run.output.starts_with("Corte de caja del 2026-12-22\n")) << run.output;
}

} // namespace
