#include "desk_test_fixture.h"
#include "journal_samples.h"
#include "piped_run.h"
#include "terminal_test_fixture.h"
#include "usage_text.h"

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <ostream>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <vector>

namespace {

constexpr const char* tableHeading =
    "camion destino     A   E   M   N   I cancel.    cobrado   devuelto       neto\n";

const std::string testDayText =
    std::string("Corte de caja del 2026-12-22\n"
                "\n"
                "Ventanilla ana@pts/3\n") +
    tableHeading +
    "bux1   Merida      1   1   1   1   0       0     465.00       0.00     465.00\n"
    "bux2   pomuch      0   0   0   1   0       0     150.00       0.00     150.00\n"
    "Total              1   1   1   2   0       0     615.00       0.00     615.00\n"
    "\n"
    "Ventanilla luis@pts/4\n" +
    tableHeading +
    "bux1   Merida      0   0   0   0   0       1       0.00     127.50    -127.50\n"
    "bux3   chetumal    0   0   0   0   1       0     450.00       0.00     450.00\n"
    "bux5   campeche    0   1   0   0   1       0      11.50       0.00      11.50\n"
    "Total              0   1   0   0   2       1     461.50     127.50     334.00\n"
    "\n"
    "Total de la central\n" +
    tableHeading +
    "bux1   Merida      1   1   1   1   0       1     465.00     127.50     337.50\n"
    "bux2   pomuch      0   0   0   1   0       0     150.00       0.00     150.00\n"
    "bux3   chetumal    0   0   0   0   1       0     450.00       0.00     450.00\n"
    "bux4   IXTA        0   0   0   0   0       0       0.00       0.00       0.00\n"
    "bux5   campeche    0   1   0   0   1       0      11.50       0.00      11.50\n"
    "Total              1   2   1   2   2       1    1076.50     127.50     949.00\n";

constexpr const char* testDayCsv =
    "fecha,ventanilla,camion,destino,A,E,M,N,I,cancelaciones,cobrado,devuelto,neto\r\n"
    "2026-12-22,ana@pts/3,bux1,Merida,1,1,1,1,0,0,465.00,0.00,465.00\r\n"
    "2026-12-22,ana@pts/3,bux2,pomuch,0,0,0,1,0,0,150.00,0.00,150.00\r\n"
    "2026-12-22,ana@pts/3,total,,1,1,1,2,0,0,615.00,0.00,615.00\r\n"
    "2026-12-22,luis@pts/4,bux1,Merida,0,0,0,0,0,1,0.00,127.50,-127.50\r\n"
    "2026-12-22,luis@pts/4,bux3,chetumal,0,0,0,0,1,0,450.00,0.00,450.00\r\n"
    "2026-12-22,luis@pts/4,bux5,campeche,0,1,0,0,1,0,11.50,0.00,11.50\r\n"
    "2026-12-22,luis@pts/4,total,,0,1,0,0,2,1,461.50,127.50,334.00\r\n"
    "2026-12-22,central,bux1,Merida,1,1,1,1,0,1,465.00,127.50,337.50\r\n"
    "2026-12-22,central,bux2,pomuch,0,0,0,1,0,0,150.00,0.00,150.00\r\n"
    "2026-12-22,central,bux3,chetumal,0,0,0,0,1,0,450.00,0.00,450.00\r\n"
    "2026-12-22,central,bux4,IXTA,0,0,0,0,0,0,0.00,0.00,0.00\r\n"
    "2026-12-22,central,bux5,campeche,0,1,0,0,1,0,11.50,0.00,11.50\r\n"
    "2026-12-22,central,total,,1,2,1,2,2,1,1076.50,127.50,949.00\r\n";

// bux1 holding the sale of the test day's last line.
const std::string testDayBux1 = harness::busFileText(20, {{4, 'N', "75", 1,
                                                           "I\xF1"
                                                           "aki"}});

const std::string emptyDayText =
    std::string("Corte de caja del 2026-12-22\n"
                "\n"
                "Total de la central\n") +
    tableHeading +
    "bux1   Merida      0   0   0   0   0       0       0.00       0.00       0.00\n"
    "bux2   pomuch      0   0   0   0   0       0       0.00       0.00       0.00\n"
    "bux3   chetumal    0   0   0   0   0       0       0.00       0.00       0.00\n"
    "bux4   IXTA        0   0   0   0   0       0       0.00       0.00       0.00\n"
    "bux5   campeche    0   0   0   0   0       0       0.00       0.00       0.00\n"
    "Total              0   0   0   0   0       0       0.00       0.00       0.00\n";

// Runs in a folder of its own, without a terminal, as from a script or a cron job, at the
// station's offset: UTC-6 all year ("CST6" needs no zone files), whatever the machine's zone.
class CashCloseTest : public harness::TerminalTest {
protected:
    // The close is asked of a station's folder, which holds its bus files.
    void SetUp() override {
        TerminalTest::SetUp();
        writeFile("bux1.txt", harness::busFileText(20));
    }

    harness::PipedRun close(const std::vector<std::string>& arguments) const {
        std::vector<std::string> words{"--corte"};
        words.insert(words.end(), arguments.begin(), arguments.end());
        return harness::runPiped(TAQUILLA_BINARY, words, "", workDir(), {{"TZ", "CST6"}});
    }

    // The test day's journal and bux1 as its file holds it: the journal's last line has no line
    // end, as a desk may be writing it, and the bus file bears it out.
    void writeTestDay() const {
        writeFile("movimientos.csv", testDayJournal);
        writeFile("bux1.txt", testDayBux1);
    }

    // bux2.txt to bux5.txt with every seat free, as a station's folder holds them beside bux1.
    void writeOtherBuses() const {
        for (int route = 2; route <= 5; ++route) {
            writeFile(harness::busFileName(route),
                      harness::busFileText(harness::busCapacities[route - 1]));
        }
    }

    void expectRun(const harness::PipedRun& run, int status, const std::string& out,
                   const std::string& err) const {
        ASSERT_TRUE(run.end.has_value());
        EXPECT_EQ(run.end->exitCode, status);
        EXPECT_EQ(run.output, out);
        EXPECT_EQ(run.errors, err);
    }
};

TEST_F(CashCloseTest, TestDayAsText) {
    writeTestDay();
    expectRun(close({"2026-12-22"}), 0, testDayText, "");
}

TEST_F(CashCloseTest, TestDayAsCsvWithTheDateOnEitherSide) {
    writeTestDay();
    expectRun(close({"--csv", "2026-12-22"}), 0, testDayCsv, "");
    expectRun(close({"2026-12-22", "--csv"}), 0, testDayCsv, "");
}

// A desk killed in the middle of a write: the close goes on and says what it left out.
TEST_F(CashCloseTest, ALineCutShortIsSkippedWithAWarning) {
    writeFile("movimientos.csv",
              std::string(testDayJournal) +
                  "\r\n1766420000-4242-7,2026-12-22T12:01:00-06:00,ana@pts/3,ven");
    expectRun(close({"2026-12-22"}), 0, testDayText,
              "taquilla: movimientos.csv: se omitio 1 linea ilegible\n");
}

TEST_F(CashCloseTest, AnAbsentJournalIsAnEmptyDayAndStaysAbsent) {
    expectRun(close({"2026-12-22"}), 0, emptyDayText, "");
    EXPECT_FALSE(fileExists("movimientos.csv"));
}

TEST_F(CashCloseTest, TodayIsTheDefault) {
    // Today at the station, six hours behind UTC.
    const auto localDate = [] {
        const std::time_t now = std::time(nullptr) - 6 * 3600;
        std::tm station{};
        gmtime_r(&now, &station);
        char text[16] = {};
        std::strftime(text, sizeof text, "%Y-%m-%d", &station);
        return std::string(text);
    };
    const std::string before = localDate();
    writeFile("movimientos.csv", std::string(journalHeader) + "1-1-1," + before +
                                     "T10:00:00-06:00,ana@pts/3,venta,bux1,1,A,150,Ana\r\n");
    const harness::PipedRun run = close({});
    const std::string after = localDate();
    ASSERT_TRUE(run.end.has_value());
    EXPECT_EQ(run.end->exitCode, 0);
    // Midnight may fall during the run; the day is the one its start or its end saw.
    const bool startDay = run.output.starts_with("Corte de caja del " + before + "\n");
    EXPECT_TRUE(startDay || run.output.starts_with("Corte de caja del " + after + "\n"))
        << run.output;
    if (startDay) {
        EXPECT_NE(run.output.find("Ventanilla ana@pts/3\n"), std::string::npos) << run.output;
    }
}

struct RefusalCase {
    const char* name;
    std::vector<std::string> arguments;
    const char* message;
};

void PrintTo(const RefusalCase& row, std::ostream* stream) {
    *stream << row.name;
}

class CashCloseRefusalTest : public CashCloseTest,
                             public testing::WithParamInterface<RefusalCase> {};

TEST_P(CashCloseRefusalTest, SaysWhyWithTheUsageAndStatusTwo) {
    writeFile("movimientos.csv", testDayJournal);
    expectRun(close(GetParam().arguments), 2, "", std::string(GetParam().message) + usageLine);
}

INSTANTIATE_TEST_SUITE_P(
    CommandLine, CashCloseRefusalTest,
    testing::Values(
        RefusalCase{"monthAndDayOutOfRange",
                    {"2026-13-40"},
                    "taquilla: fecha no valida (AAAA-MM-DD): \"2026-13-40\"\n"},
        RefusalCase{"dayNotInTheMonth",
                    {"--csv", "2026-02-29"},
                    "taquilla: fecha no valida (AAAA-MM-DD): \"2026-02-29\"\n"},
        RefusalCase{
            "dayFirst", {"22-12-2026"}, "taquilla: fecha no valida (AAAA-MM-DD): \"22-12-2026\"\n"},
        RefusalCase{"word", {"hoy"}, "taquilla: fecha no valida (AAAA-MM-DD): \"hoy\"\n"},
        RefusalCase{"twoDates",
                    {"2026-12-22", "2026-12-21"},
                    "taquilla: argumento no admitido: \"2026-12-21\"\n"},
        RefusalCase{"csvTwice", {"--csv", "--csv"}, "taquilla: argumento no admitido: \"--csv\"\n"},
        RefusalCase{"otherOption", {"--help"}, "taquilla: argumento no admitido: \"--help\"\n"},
        RefusalCase{
            "escapeSequence", {"\x1b[2J"}, "taquilla: fecha no valida (AAAA-MM-DD): \"?[2J\"\n"}),
    [](const testing::TestParamInfo<RefusalCase>& testCase) { return testCase.param.name; });

TEST_F(CashCloseTest, TheTwentyNinthOfFebruaryOfALeapYearIsADay) {
    const harness::PipedRun run = close({"2028-02-29"});
    ASSERT_TRUE(run.end.has_value());
    EXPECT_EQ(run.end->exitCode, 0);
    EXPECT_TRUE(run.output.starts_with("Corte de caja del 2028-02-29\n")) << run.output;
}

// What stands in the journal's place is never read through, and a fifo does not hold the run.
class UnreadableJournalTest : public CashCloseTest,
                              public testing::WithParamInterface<const char*> {
protected:
    void putInPlace(const std::string& kind) const {
        const std::filesystem::path journal = pathOf("movimientos.csv");
        if (kind == "folder") {
            std::filesystem::create_directory(journal);
        } else if (kind == "link") {
            writeFile("otro.csv", testDayJournal);
            std::filesystem::create_symlink("otro.csv", journal);
        } else {
            ASSERT_EQ(mkfifo(journal.c_str(), 0600), 0);
        }
    }
};

TEST_P(UnreadableJournalTest, AnswersOneWithTheReason) {
    ASSERT_NO_FATAL_FAILURE(putInPlace(GetParam()));
    expectRun(close({"2026-12-22"}), 1, "",
              "taquilla: no se pudo leer movimientos.csv: no es un archivo normal\n");
}

INSTANTIATE_TEST_SUITE_P(CashClose, UnreadableJournalTest,
                         testing::Values("folder", "link", "fifo"));

TEST_F(CashCloseTest, AJournalWithoutReadPermissionAnswersOne) {
    if (geteuid() == 0) {
        GTEST_SKIP() << "root reads any file";
    }
    writeFile("movimientos.csv", testDayJournal);
    std::filesystem::permissions(pathOf("movimientos.csv"), std::filesystem::perms::none);
    expectRun(close({"2026-12-22"}), 1, "",
              "taquilla: no se pudo leer movimientos.csv: no hay permiso\n");
}

std::string withLineFeeds(std::string text) {
    for (std::size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at)) {
        text.erase(at, 1);
    }
    return text;
}

// Written back by an editor or a Unix tool with LF line ends, the journal closes the same.
TEST_F(CashCloseTest, AJournalWithLineFeedsClosesTheSame) {
    writeOtherBuses();
    writeTestDay();
    writeFile("movimientos.csv", withLineFeeds(testDayJournal));
    expectRun(close({"2026-12-22"}), 0, testDayText, "");
    writeFile("movimientos.csv", withLineFeeds(testDayJournal) + "\r\n");
    expectRun(close({"--csv", "2026-12-22"}), 0, testDayCsv, "");
}

// The test day's last line parses, but no bus file holds its sale: a record cut short, or one
// whose save never happened, counts for nothing.
TEST_F(CashCloseTest, ALastLineItsBusFileDoesNotHoldIsSkipped) {
    writeOtherBuses();
    for (const std::string& bux1 : {std::string(), harness::busFileText(20)}) {
        SCOPED_TRACE(bux1.empty() ? "no bux1.txt" : "seat 4 free");
        writeFile("movimientos.csv", testDayJournal);
        if (!bux1.empty()) {
            writeFile("bux1.txt", bux1);
        }
        const harness::PipedRun run = close({"2026-12-22"});
        ASSERT_TRUE(run.end.has_value());
        EXPECT_EQ(run.end->exitCode, 0);
        EXPECT_EQ(run.errors, "taquilla: movimientos.csv: se omitio 1 linea ilegible\n");
        EXPECT_NE(run.output.find("Ventanilla ana@pts/3\n" + std::string(tableHeading) +
                                  "bux1   Merida      1   1   1   0   0       0     390.00"
                                  "       0.00     390.00\n"),
                  std::string::npos)
            << run.output;
        EXPECT_NE(run.output.find("Total              1   2   1   1   2       1    1001.50     "
                                  "127.50     874.00\n"),
                  std::string::npos)
            << run.output;
    }
}

// Names and windows that a spreadsheet would run as formulas: the text shows them as they are,
// the CSV gives them as text, whether the journal escaped them or was edited by hand.
TEST_F(CashCloseTest, WindowsThatLookLikeFormulasAreTextInTheCsv) {
    writeOtherBuses();
    writeFile("movimientos.csv",
              std::string(journalHeader) +
                  "1-1-1,2026-12-22T10:00:00-06:00,\"'=cmd|'/C calc'!A0@pts/3\",venta,bux1,1,A,"
                  "150,\"'@SUM(1+1)\"\r\n"
                  "1-1-2,2026-12-22T10:01:00-06:00,+1-1@pts/4,venta,bux1,2,A,150,\"'-x\"\r\n");
    const harness::PipedRun text = close({"2026-12-22"});
    EXPECT_NE(text.output.find("\nVentanilla +1-1@pts/4\n"), std::string::npos) << text.output;
    EXPECT_NE(text.output.find("\nVentanilla =cmd|'/C calc'!A0@pts/3\n"), std::string::npos)
        << text.output;
    expectRun(close({"--csv", "2026-12-22"}), 0,
              "fecha,ventanilla,camion,destino,A,E,M,N,I,cancelaciones,cobrado,devuelto,neto\r\n"
              "2026-12-22,\"'+1-1@pts/4\",bux1,Merida,1,0,0,0,0,0,150.00,0.00,150.00\r\n"
              "2026-12-22,\"'+1-1@pts/4\",total,,1,0,0,0,0,0,150.00,0.00,150.00\r\n"
              "2026-12-22,\"'=cmd|'/C calc'!A0@pts/3\",bux1,Merida,1,0,0,0,0,0,150.00,0.00,"
              "150.00\r\n"
              "2026-12-22,\"'=cmd|'/C calc'!A0@pts/3\",total,,1,0,0,0,0,0,150.00,0.00,150.00\r\n"
              "2026-12-22,central,bux1,Merida,2,0,0,0,0,0,300.00,0.00,300.00\r\n"
              "2026-12-22,central,bux2,pomuch,0,0,0,0,0,0,0.00,0.00,0.00\r\n"
              "2026-12-22,central,bux3,chetumal,0,0,0,0,0,0,0.00,0.00,0.00\r\n"
              "2026-12-22,central,bux4,IXTA,0,0,0,0,0,0,0.00,0.00,0.00\r\n"
              "2026-12-22,central,bux5,campeche,0,0,0,0,0,0,0.00,0.00,0.00\r\n"
              "2026-12-22,central,total,,2,0,0,0,0,0,300.00,0.00,300.00\r\n",
              "");
}

// The test day's records, each with its line end but the last, without the header. No name in
// it holds a line end.
std::vector<std::string> testDayRecords() {
    std::vector<std::string> records;
    const std::string journal = testDayJournal;
    for (std::size_t at = journal.find("\r\n") + 2; at < journal.size();) {
        const std::size_t end = std::min(journal.find("\r\n", at), journal.size() - 2) + 2;
        records.push_back(journal.substr(at, end - at));
        at = end;
    }
    return records;
}

std::string journalOf(const std::vector<std::string>& records, std::size_t from, std::size_t to) {
    std::string journal = journalHeader;
    for (std::size_t index = from; index < to; ++index) {
        journal += records[index];
    }
    return journal;
}

// A day put away by --nuevo-dia three times, once by a new day cut short after its archive was
// named (so the next archive holds its records again), and the rest still in the folder, the
// void of a sale written after the sale was put away: the close of the day is the whole day,
// each record once.
TEST_F(CashCloseTest, ADayPutAwayIsClosedFromEveryArchiveOfItsDate) {
    writeOtherBuses();
    const std::vector<std::string> records = testDayRecords();
    ASSERT_EQ(records.size(), 12u);
    for (const char* folder : {"archivo/2026-12-22", "archivo/2026-12-22.1", "archivo/2026-12-22.2",
                               "archivo/.2026-12-22.tmp-AbC123"}) {
        std::filesystem::create_directories(pathOf(folder));
    }
    writeFile("archivo/2026-12-22/movimientos.csv", journalOf(records, 0, 3));
    writeFile("archivo/2026-12-22.1/movimientos.csv", journalOf(records, 0, 6));
    writeFile("archivo/2026-12-22.2/movimientos.csv", journalOf(records, 6, 9));
    // What a new day killed while it built its archive left behind is not a day put away.
    writeFile("archivo/.2026-12-22.tmp-AbC123/movimientos.csv",
              journalOf(records, 0, 3) +
                  "9-9-9,2026-12-22T12:00:00-06:00,ana@pts/3,venta,bux3,2,A,1500,Rosa\r\n");
    writeFile("movimientos.csv", journalOf(records, 9, 12));
    writeFile("bux1.txt", testDayBux1);
    expectRun(close({"2026-12-22"}), 0, testDayText, "");
    expectRun(close({"--csv", "2026-12-22"}), 0, testDayCsv, "");
}

// The new day names its archive after the journal's first record, here of the evening before;
// the close of the day finds its records there.
TEST_F(CashCloseTest, TheCloseOfADayBeforeANewDayIsTheCloseAfterIt) {
    writeTestDay();
    // The other buses as their files hold the day, so the new day has nothing to void.
    writeFile("bux2.txt",
              harness::busFileText(15, {{1, 'N', "150", 1, "Carla"}, {2, 'A', "300", 1, "Gil"}}));
    writeFile("bux3.txt", harness::busFileText(10, {{1, 'I', "450", 1, "Dora"}}));
    writeFile("bux4.txt", harness::busFileText(5));
    writeFile("bux5.txt",
              harness::busFileText(3, {{1, 'E', "8.5", 1, "Eva"}, {2, 'I', "3", 1, "Hugo"}}));
    const harness::PipedRun newDay =
        harness::runPiped(TAQUILLA_BINARY, {"--nuevo-dia"}, "", workDir(), {{"TZ", "CST6"}});
    ASSERT_TRUE(newDay.end.has_value());
    ASSERT_EQ(newDay.end->exitCode, 0) << newDay.errors;
    ASSERT_TRUE(fileExists("archivo/2026-12-21/movimientos.csv"));
    ASSERT_FALSE(fileExists("movimientos.csv"));
    expectRun(close({"2026-12-22"}), 0, testDayText, "");
    expectRun(close({"--csv", "2026-12-22"}), 0, testDayCsv, "");
}

// What stands where an archive's folder or journal goes is never read through: the close says
// which and stops, rather than give a day without its archive.
TEST_F(CashCloseTest, AnArchiveThatCannotBeReadAnswersOne) {
    writeOtherBuses();
    writeTestDay();
    std::filesystem::create_directories(pathOf("elsewhere/2026-12-22"));
    writeFile("elsewhere/2026-12-22/movimientos.csv", testDayJournal);
    std::filesystem::create_directory_symlink("elsewhere", pathOf("archivo"));
    expectRun(close({"2026-12-22"}), 1, "",
              "taquilla: no se pudo leer archivo: no es un archivo normal\n");
    std::filesystem::remove(pathOf("archivo"));
    std::filesystem::create_directory(pathOf("archivo"));
    std::filesystem::create_directory_symlink("../elsewhere/2026-12-22",
                                              pathOf("archivo/2026-12-22"));
    expectRun(close({"2026-12-22"}), 1, "",
              "taquilla: no se pudo leer archivo/2026-12-22: no es un archivo normal\n");
    std::filesystem::remove(pathOf("archivo/2026-12-22"));
    std::filesystem::create_directory(pathOf("archivo/2026-12-22"));
    ASSERT_EQ(mkfifo(pathOf("archivo/2026-12-22/movimientos.csv").c_str(), 0600), 0);
    expectRun(close({"2026-12-22"}), 1, "",
              "taquilla: no se pudo leer archivo/2026-12-22/movimientos.csv: no es un archivo "
              "normal\n");
}

// Ana worked at two terminals: after the windows' tables, hers over both; Luis, at one, has his
// window's.
TEST_F(CashCloseTest, AClerkAtTwoTerminalsGetsATotal) {
    writeOtherBuses();
    writeFile("movimientos.csv",
              std::string(journalHeader) +
                  "1-1-1,2026-12-22T08:00:00-06:00,ana@pts/3,venta,bux1,1,A,150,Ana\r\n"
                  "2-1-1,2026-12-22T08:01:00-06:00,luis@pts/4,venta,bux1,2,E,127.5,Gil\r\n"
                  "3-1-1,2026-12-22T13:00:00-06:00,ana@pts/7,venta,bux2,1,A,300,Eva\r\n"
                  "3-1-2,2026-12-22T13:05:00-06:00,ana@pts/7,cancelacion,bux1,1,A,150,Ana\r\n");
    expectRun(close({"2026-12-22"}), 0,
              std::string("Corte de caja del 2026-12-22\n"
                          "\n"
                          "Ventanilla ana@pts/3\n") +
                  tableHeading +
                  "bux1   Merida      1   0   0   0   0       0     150.00       0.00     150.00\n"
                  "Total              1   0   0   0   0       0     150.00       0.00     150.00\n"
                  "\n"
                  "Ventanilla ana@pts/7\n" +
                  tableHeading +
                  "bux1   Merida      0   0   0   0   0       1       0.00     150.00    -150.00\n"
                  "bux2   pomuch      1   0   0   0   0       0     300.00       0.00     300.00\n"
                  "Total              1   0   0   0   0       1     300.00     150.00     150.00\n"
                  "\n"
                  "Ventanilla luis@pts/4\n" +
                  tableHeading +
                  "bux1   Merida      0   1   0   0   0       0     127.50       0.00     127.50\n"
                  "Total              0   1   0   0   0       0     127.50       0.00     127.50\n"
                  "\n"
                  "Taquillero ana\n" +
                  tableHeading +
                  "bux1   Merida      1   0   0   0   0       1     150.00     150.00       0.00\n"
                  "bux2   pomuch      1   0   0   0   0       0     300.00       0.00     300.00\n"
                  "Total              2   0   0   0   0       1     450.00     150.00     300.00\n"
                  "\n"
                  "Total de la central\n" +
                  tableHeading +
                  "bux1   Merida      1   1   0   0   0       1     277.50     150.00     127.50\n"
                  "bux2   pomuch      1   0   0   0   0       0     300.00       0.00     300.00\n"
                  "bux3   chetumal    0   0   0   0   0       0       0.00       0.00       0.00\n"
                  "bux4   IXTA        0   0   0   0   0       0       0.00       0.00       0.00\n"
                  "bux5   campeche    0   0   0   0   0       0       0.00       0.00       0.00\n"
                  "Total              2   1   0   0   0       1     577.50     150.00     427.50\n",
              "");
    const harness::PipedRun csv = close({"--csv", "2026-12-22"});
    EXPECT_NE(csv.output.find("2026-12-22,luis@pts/4,total,,0,1,0,0,0,0,127.50,0.00,127.50\r\n"
                              "2026-12-22,ana@*,bux1,Merida,1,0,0,0,0,1,150.00,150.00,0.00\r\n"
                              "2026-12-22,ana@*,bux2,pomuch,1,0,0,0,0,0,300.00,0.00,300.00\r\n"
                              "2026-12-22,ana@*,total,,2,0,0,0,0,1,450.00,150.00,300.00\r\n"
                              "2026-12-22,central,bux1,"),
              std::string::npos)
        << csv.output;
}

// A thousand tickets of a type, or ten million pesos, widen their own column by what they need;
// the others keep a normal day's width.
TEST_F(CashCloseTest, BigFiguresNeverRunTogether) {
    writeOtherBuses();
    std::string journal = journalHeader;
    for (int sale = 1; sale <= 1000; ++sale) {
        journal += "1-1-" + std::to_string(sale) +
                   ",2026-12-22T08:00:00-06:00,ana@pts/3,venta,bux1,1,A,150,Ana\r\n";
    }
    for (int sale = 1; sale <= 3334; ++sale) {
        journal += "2-1-" + std::to_string(sale) +
                   ",2026-12-22T09:00:00-06:00,luis@pts/4,venta,bux4,1,A,3000,Gil\r\n";
    }
    journal += "3-1-1,2026-12-22T10:00:00-06:00,ana@pts/3,cancelacion,bux1,1,E,127.5,Ana\r\n";
    writeFile("movimientos.csv", journal);
    constexpr const char* heading =
        "camion destino      A   E   M   N   I cancel.     cobrado   devuelto        neto\n";
    expectRun(
        close({"2026-12-22"}), 0,
        std::string("Corte de caja del 2026-12-22\n"
                    "\n"
                    "Ventanilla ana@pts/3\n") +
            heading +
            "bux1   Merida    1000   0   0   0   0       1   150000.00     127.50   149872.50\n"
            "Total            1000   0   0   0   0       1   150000.00     127.50   149872.50\n"
            "\n"
            "Ventanilla luis@pts/4\n" +
            heading +
            "bux4   IXTA      3334   0   0   0   0       0 10002000.00       0.00 10002000.00\n"
            "Total            3334   0   0   0   0       0 10002000.00       0.00 10002000.00\n"
            "\n"
            "Total de la central\n" +
            heading +
            "bux1   Merida    1000   0   0   0   0       1   150000.00     127.50   149872.50\n"
            "bux2   pomuch       0   0   0   0   0       0        0.00       0.00        0.00\n"
            "bux3   chetumal     0   0   0   0   0       0        0.00       0.00        0.00\n"
            "bux4   IXTA      3334   0   0   0   0       0 10002000.00       0.00 10002000.00\n"
            "bux5   campeche     0   0   0   0   0       0        0.00       0.00        0.00\n"
            "Total            4334   0   0   0   0       1 10152000.00     127.50 10151872.50\n",
        "");
}

// Today's widths hold 999 tickets of a type and 9,999,999.99 in money: the layout stays as it was.
TEST_F(CashCloseTest, FiguresThatFitKeepTheUsualWidths) {
    writeOtherBuses();
    std::string journal = journalHeader;
    for (int sale = 1; sale <= 999; ++sale) {
        journal += "1-1-" + std::to_string(sale) +
                   ",2026-12-22T08:00:00-06:00,ana@pts/3,venta,bux1,1,N,10010.01,Ana\r\n";
    }
    writeFile("movimientos.csv", journal);
    const harness::PipedRun text = close({"2026-12-22"});
    EXPECT_NE(
        text.output.find(
            std::string("Ventanilla ana@pts/3\n") + tableHeading +
            "bux1   Merida      0   0   0 999   0       0 9999999.99       0.00 9999999.99\n"
            "Total              0   0   0 999   0       0 9999999.99       0.00 9999999.99\n"),
        std::string::npos)
        << text.output;
}

// A journal of a busy day is read a block at a time: the close's peak memory grows by far less
// than the journal's size. The sanitizers' quarantine would keep every freed block, so it is off.
TEST_F(CashCloseTest, ALongJournalIsClosedInLittleMemory) {
    writeOtherBuses();
    const char* sanitizerOptions = std::getenv("ASAN_OPTIONS");
    const harness::Environment environment{
        {"TZ", "CST6"},
        {"ASAN_OPTIONS", std::string(sanitizerOptions != nullptr ? sanitizerOptions : "") +
                             ":quarantine_size_mb=0"}};
    const auto peakOfChildren = [] {
        rusage usage{};
        getrusage(RUSAGE_CHILDREN, &usage);
        return usage.ru_maxrss; // KiB
    };
    const harness::PipedRun empty =
        harness::runPiped(TAQUILLA_BINARY, {"--corte", "2026-12-22"}, "", workDir(), environment);
    ASSERT_TRUE(empty.end.has_value());
    const long emptyPeak = peakOfChildren();
    constexpr int records = 200000;
    {
        std::ofstream journal(pathOf("movimientos.csv"), std::ios::binary);
        journal << journalHeader;
        // Every thousandth record voids the sale before it.
        for (int record = 1; record <= records; ++record) {
            const bool voiding = record % 1000 == 0;
            const int sale = voiding ? record - 1 : record;
            journal << "1766420000-4242-9f3a61c2e07b5d18-" << sale
                    << ",2026-12-22T08:01:12-06:00,ana@pts/" << sale % 4
                    << (voiding ? ",anulacion," : ",venta,") << "bux" << 1 + sale % 5
                    << ",1,A,150,Ana\r\n";
        }
    }
    const auto journalKiB =
        static_cast<long>(std::filesystem::file_size(pathOf("movimientos.csv")) / 1024);
    ASSERT_GT(journalKiB, 16 * 1024);
    const harness::PipedRun busy =
        harness::runPiped(TAQUILLA_BINARY, {"--corte", "2026-12-22"}, "", workDir(), environment,
                          std::chrono::seconds(60));
    ASSERT_TRUE(busy.end.has_value());
    EXPECT_EQ(busy.end->exitCode, 0) << busy.errors;
    EXPECT_NE(busy.output.find("\nTotal            199600 "), std::string::npos) << busy.output;
    EXPECT_LT(peakOfChildren() - emptyPeak, 4 * 1024)
        << "from " << emptyPeak << " KiB, with a journal of " << journalKiB << " KiB";
}

} // namespace
