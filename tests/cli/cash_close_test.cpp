#include "desk_test_fixture.h"
#include "journal_samples.h"
#include "piped_run.h"
#include "terminal_test_fixture.h"
#include "usage_text.h"

#include <ctime>
#include <filesystem>
#include <gtest/gtest.h>
#include <ostream>
#include <string>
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

// Runs in a folder of its own, without a terminal, as from a script or a cron job.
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
        return harness::runPiped(TAQUILLA_BINARY, words, "", workDir());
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
    writeFile("movimientos.csv", testDayJournal);
    expectRun(close({"2026-12-22"}), 0, testDayText, "");
}

TEST_F(CashCloseTest, TestDayAsCsvWithTheDateOnEitherSide) {
    writeFile("movimientos.csv", testDayJournal);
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
    const auto localDate = [] {
        const std::time_t now = std::time(nullptr);
        std::tm local{};
        localtime_r(&now, &local);
        char text[16] = {};
        std::strftime(text, sizeof text, "%Y-%m-%d", &local);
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

} // namespace
