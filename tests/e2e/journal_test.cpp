// The journal of every change, movimientos.csv: what a day at two windows writes to it, byte by
// byte where the bytes are fixed, a journal that cannot be written stopping the change, and the
// record a killed desk leaves voided by the next desk.

#include "desk_test_fixture.h"
#include "piped_run.h"

#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

using harness::BusFileSeat;
using harness::busFileText;
using harness::CTerminal;

constexpr char header[] = "id,fecha,ventanilla,operacion,camion,asiento,tipo,precio,pasajero";

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// What a record holds beyond its id, time and window, which vary from run to run.
std::string fixedPart(const std::string& line) {
    static const std::regex record(
        R"(^(\d+-\d+-\d+),(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d[+-]\d\d:\d\d),([^,@]+@[^,]+),(.*)\r$)");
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
    // The other window cancels seat 4.
    other.sendKeys("2");
    ASSERT_TRUE(other.waitForText(texts::seatPrompt));
    other.sendLine("4");
    ASSERT_TRUE(other.waitForText(texts::cancelQuestion + std::string("4")));
    other.sendKeys("s");
    ASSERT_NO_FATAL_FAILURE(waitForRouteScreen(other));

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

} // namespace
