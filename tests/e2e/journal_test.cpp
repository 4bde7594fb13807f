// The journal of every change, movimientos.csv: what a day at two windows writes to it, byte by
// byte where the bytes are fixed, a journal that cannot be written stopping the change, and the
// record a killed desk leaves voided by the next desk.

#include "desk_test_fixture.h"
#include "piped_run.h"
#include "text_lines.h"

#include <ctime>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

namespace {

using harness::BusFileSeat;
using harness::busFileText;
using harness::CTerminal;
using harness::linesOf;

constexpr char header[] = "id,fecha,ventanilla,operacion,camion,asiento,tipo,precio,pasajero";

// What a record holds beyond its id, time and window, which vary from run to run. An id is the
// desk's start, pid, 64 random bits in hex and sequence; a journal written before the random bits
// were there has ids without them.
std::string fixedPart(const std::string& line) {
    static const std::regex record(
        R"(^(\d+-\d+(?:-[0-9a-f]{16})?-\d+),(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d[+-]\d\d:\d\d),([^,@]+@[^,]+),(.*)\r$)");
    std::smatch parts;
    if (!std::regex_match(line, parts, record)) {
        return "malformed: " + line;
    }
    return parts[4];
}

class JournalTest : public harness::DeskTest {
protected:
    void SetUp() override {
        DeskTest::SetUp();
        writeEmptyBusFiles();
    }

    std::vector<std::string> records() const {
        const std::vector<std::string> lines = linesOf(readFile("movimientos.csv"));
        EXPECT_FALSE(lines.empty());
        EXPECT_EQ(lines.empty() ? "" : lines.front(), std::string(header) + "\r");
        std::vector<std::string> fixed;
        for (std::size_t k = 1; k < lines.size(); ++k) {
            fixed.push_back(fixedPart(lines[k]));
        }
        return fixed;
    }

    CTerminal other;
};

TEST_F(JournalTest, ADayAtTwoWindowsWritesOneRecordPerChangeAndNothingForARefusal) {
    ASSERT_NO_FATAL_FAILURE(openDesk(term));
    ASSERT_NO_FATAL_FAILURE(openDesk(other));
    ASSERT_NO_FATAL_FAILURE(enterRoute(term, 1));
    ASSERT_NO_FATAL_FAILURE(enterRoute(other, 1));
    ASSERT_NO_FATAL_FAILURE(sellSeat(term, 1, "Ana", '1'));
    ASSERT_NO_FATAL_FAILURE(sellSeat(other, 2, "Pe\u00f1a", '2'));
    ASSERT_NO_FATAL_FAILURE(sellSeat(term, 3, "O\"Hara,Jr", '3'));
    ASSERT_NO_FATAL_FAILURE(sellSeat(other, 4, "Nico", '4'));
    ASSERT_NO_FATAL_FAILURE(sellSeat(term, 5, "Ines", '5'));
    // Refused: seat 1 is taken, so nothing is written.
    term.sendKeys("1");
    ASSERT_TRUE(term.waitForText(texts::seatPrompt));
    term.sendLine("1");
    ASSERT_TRUE(term.waitForText(texts::seatTaken));
    term.sendKeys(" ");
    ASSERT_NO_FATAL_FAILURE(waitForRouteScreen(term));
    ASSERT_NO_FATAL_FAILURE(cancelSeat(other, 4));

    EXPECT_EQ(records(), (std::vector<std::string>{
                             "venta,bux1,1,A,150,Ana",
                             "venta,bux1,2,E,127.5,Pe\u00f1a",
                             "venta,bux1,3,M,112.5,\"O\"\"Hara,Jr\"",
                             "venta,bux1,4,N,75,Nico",
                             "venta,bux1,5,I,45,Ines",
                             "cancelacion,bux1,4,N,75,Nico",
                         }));
    // The day's close, from the journal: what is sold stands, net of the cancellation, and the
    // station's net is the bus's money total.
    const std::vector<std::string> written = linesOf(readFile("movimientos.csv"));
    ASSERT_GE(written.size(), 2u);
    const std::string day = written[1].substr(written[1].find(',') + 1, 10);
    const harness::PipedRun close =
        harness::runPiped(TAQUILLA_BINARY, {"--corte", "--csv", day}, "", workDir());
    ASSERT_TRUE(close.end.has_value());
    EXPECT_EQ(close.end->exitCode, 0) << close.errors;
    EXPECT_NE(close.output.find(",central,bux1,Merida,1,1,1,1,1,1,510.00,75.00,435.00\r\n"),
              std::string::npos)
        << close.output;
    EXPECT_NE(close.output.find(",central,total,,1,1,1,1,1,1,510.00,75.00,435.00\r\n"),
              std::string::npos)
        << close.output;

    // Each window signs its own records with its login and terminal.
    const std::vector<std::string> lines = linesOf(readFile("movimientos.csv"));
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_NE(lines[1].substr(lines[1].find(",2") + 1), lines[2].substr(lines[2].find(",2") + 1));
}

TEST_F(JournalTest, JournalThatCannotBeWrittenMakesTheChangeNotHappen) {
    std::filesystem::create_directory(pathOf("movimientos.csv"));
    const std::string before = busFile(1);
    ASSERT_NO_FATAL_FAILURE(openDesk());
    ASSERT_NO_FATAL_FAILURE(enterRoute(1));
    ASSERT_NO_FATAL_FAILURE(chooseTicket(2, "Ana", "1"));
    ASSERT_TRUE(term.waitForText(texts::answerHint));
    term.sendKeys("s");
    ASSERT_TRUE(term.waitForText(texts::saleNotMade));
    EXPECT_EQ(term.row(1),
              "Error al guardar el archivo: movimientos.csv (no es un archivo normal)");
    EXPECT_EQ(term.row(2), texts::saleNotMade);
    EXPECT_EQ(busFile(1), before);
    term.sendKeys(" ");
    ASSERT_NO_FATAL_FAILURE(waitForRouteScreen());
    EXPECT_EQ(term.text(51, 7, 3), "2 x");
}

// What a desk killed between its record and its save leaves: a record the bus file never took.
struct Orphan {
    const char* name;
    std::vector<BusFileSeat> seats; // the bus file as the kill left it
    const char* record;             // the journal's last record, never applied
};

void PrintTo(const Orphan& orphan, std::ostream* out) {
    *out << orphan.name;
}

class OrphanRecordTest : public JournalTest, public ::testing::WithParamInterface<Orphan> {};

TEST_P(OrphanRecordTest, IsVoidedByTheNextDeskToStart) {
    const Orphan& orphan = GetParam();
    writeFile("bux1.txt", busFileText(20, orphan.seats));
    const std::string journal =
        std::string(header) + "\r\n" +
        "1-1-1,2026-12-22T08:00:00-06:00,ana@pts/1,venta,bux1,4,A,150,Ana\r\n" + orphan.record +
        "\r\n";
    writeFile("movimientos.csv", journal);
    const harness::PipedRun run = harness::runPiped(TAQUILLA_BINARY, {}, " 6 ", workDir());
    ASSERT_TRUE(run.end.has_value());
    EXPECT_EQ(run.end->exitCode, 0);
    const std::vector<std::string> lines = linesOf(readFile("movimientos.csv"));
    ASSERT_EQ(lines.size(), 4u) << readFile("movimientos.csv");
    EXPECT_TRUE(lines[3].starts_with("1-1-2,")) << lines[3];
    EXPECT_EQ(fixedPart(lines[3]),
              std::string("anulacion") +
                  std::string(orphan.record).substr(std::string(orphan.record).find(",bux1")));
    // Settled once: another start adds nothing.
    harness::runPiped(TAQUILLA_BINARY, {}, " 6 ", workDir());
    EXPECT_EQ(linesOf(readFile("movimientos.csv")).size(), 4u);
}

INSTANTIATE_TEST_SUITE_P(
    KilledBetweenRecordAndSave, OrphanRecordTest,
    ::testing::Values(
        Orphan{"Sale",
               {{4, 'A', "150", 1, "Ana"}},
               "1-1-2,2026-12-22T08:01:00-06:00,ana@pts/1,venta,bux1,5,E,127.5,Eva"},
        Orphan{"Cancellation",
               {{4, 'A', "150", 1, "Ana"}},
               "1-1-2,2026-12-22T08:01:00-06:00,ana@pts/1,cancelacion,bux1,4,A,150,Ana"}),
    [](const ::testing::TestParamInfo<Orphan>& param) { return param.param.name; });

TEST_F(JournalTest, RecordsTheBusFileTookStandWhenTheDeskStarts) {
    writeFile("bux1.txt", busFileText(20, {{4, 'A', "150", 1, "Ana"}}));
    const std::string journal =
        std::string(header) + "\r\n" +
        "1-1-1,2026-12-22T08:00:00-06:00,ana@pts/1,venta,bux1,4,A,150,Ana\r\n";
    writeFile("movimientos.csv", journal);
    const harness::PipedRun run = harness::runPiped(TAQUILLA_BINARY, {}, " 6 ", workDir());
    ASSERT_TRUE(run.end.has_value());
    EXPECT_EQ(readFile("movimientos.csv"), journal);
}

// Names a spreadsheet would run as formulas, sold at the desk: the journal gives them as text,
// the desk reads them back exactly (the next start voids nothing) and the close counts them.
TEST_F(JournalTest, NamesThatLookLikeFormulasAreTextInTheJournalAndReadBackExactly) {
    const std::vector<std::string> names{"=cmd|'/C", "@SUM(1+1)", "+1-1", "-x", "'Brien", "'=x"};
    ASSERT_NO_FATAL_FAILURE(openDesk());
    ASSERT_NO_FATAL_FAILURE(enterRoute(1));
    for (std::size_t at = 0; at < names.size(); ++at) {
        ASSERT_NO_FATAL_FAILURE(sellSeat(static_cast<int>(at) + 1, names[at], '1'));
    }
    ASSERT_NO_FATAL_FAILURE(leaveDesk());
    EXPECT_EQ(records(), (std::vector<std::string>{
                             "venta,bux1,1,A,150,\"'=cmd|'/C\"",
                             "venta,bux1,2,A,150,\"'@SUM(1+1)\"",
                             "venta,bux1,3,A,150,\"'+1-1\"",
                             "venta,bux1,4,A,150,\"'-x\"",
                             "venta,bux1,5,A,150,\"''Brien\"",
                             "venta,bux1,6,A,150,\"''=x\"",
                         }));
    const std::string journal = readFile("movimientos.csv");
    harness::runPiped(TAQUILLA_BINARY, {}, " 6 ", workDir());
    EXPECT_EQ(readFile("movimientos.csv"), journal);
    const std::vector<std::string> lines = linesOf(journal);
    ASSERT_GE(lines.size(), 2u);
    const harness::PipedRun close = harness::runPiped(
        TAQUILLA_BINARY, {"--corte", "--csv", lines[1].substr(lines[1].find(',') + 1, 10)}, "",
        workDir());
    EXPECT_EQ(close.errors, "");
    EXPECT_NE(close.output.find(",central,total,,6,0,0,0,0,0,900.00,0.00,900.00\r\n"),
              std::string::npos)
        << close.output;
}

// A killed desk's record whose name starts as a formula is voided with the name as the desk
// wrote it, and one its bus file took stands.
TEST_F(JournalTest, SettlingReadsEscapedNamesBack) {
    writeFile("bux1.txt", busFileText(20, {{4, 'A', "150", 1, "=cmd|'/C"}}));
    const std::string journal =
        std::string(header) + "\r\n" +
        "1-1-1,2026-12-22T08:00:00-06:00,ana@pts/1,venta,bux1,4,A,150,\"'=cmd|'/C\"\r\n" +
        "1-1-2,2026-12-22T08:01:00-06:00,ana@pts/1,venta,bux1,5,A,150,\"'@SUM(1+1)\"\r\n";
    writeFile("movimientos.csv", journal);
    harness::runPiped(TAQUILLA_BINARY, {}, " 6 ", workDir());
    const std::vector<std::string> lines = linesOf(readFile("movimientos.csv"));
    ASSERT_EQ(lines.size(), 4u) << readFile("movimientos.csv");
    EXPECT_TRUE(lines[3].starts_with("1-1-2,")) << lines[3];
    EXPECT_EQ(fixedPart(lines[3]), "anulacion,bux1,5,A,150,\"'@SUM(1+1)\"");
    // The sale the file holds is settled: a second start adds nothing.
    harness::runPiped(TAQUILLA_BINARY, {}, " 6 ", workDir());
    EXPECT_EQ(linesOf(readFile("movimientos.csv")).size(), 4u);
}

// A journal an editor wrote back with LF line ends is read as ever: its orphan is voided, and
// the desk's records go on after it.
TEST_F(JournalTest, AJournalWithLineFeedsIsSettled) {
    writeFile("bux1.txt", busFileText(20, {{4, 'A', "150", 1, "Ana"}}));
    writeFile("movimientos.csv",
              std::string(header) + "\n" +
                  "1-1-1,2026-12-22T08:00:00-06:00,ana@pts/1,venta,bux1,4,A,150,Ana\n"
                  "1-1-2,2026-12-22T08:01:00-06:00,ana@pts/1,venta,bux1,5,E,127.5,Eva\n");
    harness::runPiped(TAQUILLA_BINARY, {}, " 6 ", workDir());
    const std::vector<std::string> lines = linesOf(readFile("movimientos.csv"));
    ASSERT_EQ(lines.size(), 4u) << readFile("movimientos.csv");
    EXPECT_EQ(fixedPart(lines[3]), "anulacion,bux1,5,E,127.5,Eva");
    const harness::PipedRun close = harness::runPiped(
        TAQUILLA_BINARY, {"--corte", "--csv", "2026-12-22"}, "", workDir(), {{"TZ", "CST6"}});
    EXPECT_EQ(close.errors, "");
    EXPECT_NE(close.output.find(",central,total,,1,0,0,0,0,0,150.00,0.00,150.00\r\n"),
              std::string::npos)
        << close.output;
}

// The UTC date, "AAAA-MM-DD", of now moved by some days.
std::string utcDate(int daysLater = 0) {
    const std::time_t moment = std::time(nullptr) + daysLater * 86400;
    std::tm utc{};
    gmtime_r(&moment, &utc);
    char text[16] = {};
    std::strftime(text, sizeof text, "%Y-%m-%d", &utc);
    return text;
}

// Two windows 26 hours apart in their TZ sell in the same minute: their records carry two
// dates, and the close of the station's day (UTC here) has both sales.
TEST_F(JournalTest, OneMinutesSalesAtWindowsOfDifferentZonesFallOnOneDay) {
    // The sales and the dates around them in one UTC day, or the run is made again.
    std::vector<std::string> days;
    for (int attempt = 0; attempt < 3 && days.empty(); ++attempt) {
        std::filesystem::remove(pathOf("movimientos.csv"));
        writeEmptyBusFiles();
        const std::vector<std::string> before{utcDate(-1), utcDate(), utcDate(1)};
        harness::runPiped(TAQUILLA_BINARY, {}, " 1s12\nLuis\n1s66 ", workDir(),
                          {{"TZ", "EAST-14"}});
        harness::runPiped(TAQUILLA_BINARY, {}, " 1s13\nEva\n1s66 ", workDir(), {{"TZ", "WEST+12"}});
        if (utcDate() == before[1]) {
            days = before;
        }
    }
    ASSERT_FALSE(days.empty()) << "midnight in UTC came during every attempt";
    const std::vector<std::string> lines = linesOf(readFile("movimientos.csv"));
    ASSERT_EQ(lines.size(), 3u) << readFile("movimientos.csv");
    EXPECT_NE(lines[1].substr(lines[1].find(',') + 1, 10),
              lines[2].substr(lines[2].find(',') + 1, 10));
    for (const std::string& day : days) {
        SCOPED_TRACE(day);
        const harness::PipedRun close = harness::runPiped(
            TAQUILLA_BINARY, {"--corte", "--csv", day}, "", workDir(), {{"TZ", "UTC0"}});
        EXPECT_NE(close.output.find(day == days[1]
                                        ? ",central,total,,2,0,0,0,0,0,300.00,0.00,300.00\r\n"
                                        : ",central,total,,0,0,0,0,0,0,0.00,0.00,0.00\r\n"),
                  std::string::npos)
            << close.output;
    }
}

// Desks in separate PID namespaces (containers on one folder) have the same pid; started in the
// same second they still name their records apart.
TEST_F(JournalTest, DesksWithTheSamePidInTheSameSecondNameTheirRecordsApart) {
    const auto idsOf = [this] {
        std::vector<std::string> ids;
        const std::vector<std::string> lines = linesOf(readFile("movimientos.csv"));
        for (std::size_t at = 1; at < lines.size(); ++at) {
            ids.push_back(lines[at].substr(0, lines[at].find(',')));
        }
        return ids;
    };
    // The id's first two parts: the desk's start and its pid.
    const auto startAndPid = [](const std::string& id) {
        return id.substr(0, id.find('-', id.find('-') + 1));
    };
    std::vector<std::string> ids;
    for (int attempt = 0; attempt < 5; ++attempt) {
        std::filesystem::remove(pathOf("movimientos.csv"));
        writeEmptyBusFiles();
        const std::vector<std::string> unshare{"--pid", "--fork", "--map-root-user",
                                               TAQUILLA_BINARY};
        const harness::PipedRun first =
            harness::runPiped("/usr/bin/unshare", unshare, " 1s12\nLuis\n1s66 ", workDir());
        if (!first.end || first.end->exitCode != 0 || !fileExists("movimientos.csv")) {
            GTEST_SKIP() << "no PID namespace to be had here: " << first.errors;
        }
        harness::runPiped("/usr/bin/unshare", unshare, " 1s13\nEva\n1s66 ", workDir());
        ids = idsOf();
        ASSERT_EQ(ids.size(), 2u) << readFile("movimientos.csv");
        if (startAndPid(ids[0]) == startAndPid(ids[1])) {
            break;
        }
    }
    ASSERT_EQ(startAndPid(ids[0]), startAndPid(ids[1])) << "never in the same second";
    EXPECT_TRUE(startAndPid(ids[0]).ends_with("-1")) << ids[0];
    EXPECT_NE(ids[0], ids[1]);
}

} // namespace
