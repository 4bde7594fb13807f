// Printed tickets through a real cupsd: what reaches the printer after a sale, a cancellation and
// a reprint, what a name cannot do to it, what the clerk sees when CUPS cannot take a job, and
// the driver's passenger list.

#include "cups_server.h"
#include "desk_test_fixture.h"
#include "escpos_reading.h"
#include "piped_run.h"
#include "text_lines.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using harness::CCupsServer;
using harness::CPrinterListener;
using harness::EscPosJob;
using harness::linesOf;
using harness::PipedRun;
using harness::readEscPos;

// Runs the ticket program in a terminal driven key by key, or through a pipe with its keys given
// up front, and checks the bytes that reach a listener playing the printer, decoded by readEscPos.
// SetUp prepares only the folder and the environment; the tests start cupsd themselves, because
// some need it absent, late or frozen. The program gets its queue and print options from
// deskEnvironment or its arguments, so a test must change the environment before it starts the
// program. The journal's ids tie the tests together: the same id is looked for on tickets, in QR
// codes, on slips and in reprints.
constexpr int windows1252 = 16;
constexpr char queue[] = "boletos";

bool holdsLine(const EscPosJob& job, const std::string& line) {
    return std::find(job.lines.begin(), job.lines.end(), line) != job.lines.end();
}

// A desk in a folder of its own whose printer is a raw queue of a private cupsd.
class PrinterTest : public harness::DeskTest {
protected:
    // Leaves the server stopped, so a test that prints must call startServerWithQueue first. Both
    // FAIL and GTEST_SKIP return from here and keep the test body from running.
    void SetUp() override {
        DeskTest::SetUp();
        writeEmptyBusFiles();
        if (const auto& missing = cups.unavailable()) {
            // A machine without CUPS skips these tests, but under CI the lack is a failure;
            // otherwise a broken CI image would pass with nothing printed.
            if (std::getenv("CI") != nullptr) {
                FAIL() << *missing;
            }
            GTEST_SKIP() << *missing;
        }
        // This assignment replaces the whole map, so the queue's name has to be added after it.
        deskEnvironment = cups.clientEnvironment();
        deskEnvironment["TAQUILLA_IMPRESORA"] = queue;
    }

    // The queue can only be added to a running server, and it points at the port of the fixture's
    // own listener. Callers wrap this in ASSERT_NO_FATAL_FAILURE, since a failed assertion in here
    // returns from this helper alone and the test would go on.
    void startServerWithQueue() {
        ASSERT_NO_FATAL_FAILURE(cups.start());
        ASSERT_NO_FATAL_FAILURE(cups.addRawQueue(queue, printer.port()));
    }

    // The journal's records, each line's fields as written.
    std::vector<std::string> journalIds() const {
        std::vector<std::string> ids;
        const std::vector<std::string> lines = linesOf(readFile("movimientos.csv"));
        // Starts at 1 to pass over the header line. Of each record only the text before its first
        // comma is kept, which is its id, in the order the records were written.
        for (std::size_t at = 1; at < lines.size(); ++at) {
            ids.push_back(lines[at].substr(0, lines[at].find(',')));
        }
        return ids;
    }

    // Runs the program to its end with input as its standard input. In the scripts, "
    // 1s12\nLuis\n1s" passes the start-up screen, enters route 1, and sells seat 2 to Luis as type
    // 1; "22\ns" cancels seat 2, and "66" leaves the route and then the program.
    PipedRun runTaquilla(const std::vector<std::string>& arguments, const std::string& input = "") {
        return harness::runPiped(TAQUILLA_BINARY, arguments, input, workDir(), deskEnvironment);
    }

    EscPosJob onlyJob() {
        const std::vector<std::string> jobs = printer.waitForJobs(1);
        // An ASSERT cannot be used in a function that returns a value, so the check is an EXPECT
        // and the test goes on. With no job an empty text is decoded, because front() on an empty
        // vector is undefined.
        EXPECT_EQ(jobs.size(), 1U) << cups.errorLog();
        return readEscPos(jobs.empty() ? "" : jobs.front());
    }

    CCupsServer cups;
    CPrinterListener printer;
};

// Compares three views of one sale: the raw bytes, the decoded ticket and the journal's single
// record. Type 2 is a student on bus 1, who pays 127.50, which is 85% of the 150 an adult pays
// there.
TEST_F(PrinterTest, SaleQueuesATicketThatDecodesToTheSaleAndItsRecord) {
    ASSERT_NO_FATAL_FAILURE(startServerWithQueue());
    ASSERT_NO_FATAL_FAILURE(openDesk());
    ASSERT_NO_FATAL_FAILURE(enterRoute(1));
    ASSERT_NO_FATAL_FAILURE(sellSeat(4, "Pe\u00f1a", '2'));
    const std::vector<std::string> raw = printer.waitForJobs(1);
    ASSERT_EQ(raw.size(), 1U) << cups.errorLog();
    const EscPosJob job = readEscPos(raw.front());
    const std::vector<std::string> ids = journalIds();
    ASSERT_EQ(ids.size(), 1U);

    EXPECT_TRUE(job.initialised);
    // In ESC/POS, 16 is the number that selects the Windows-1252 character table; under another
    // table the byte F1 could print as some other character.
    EXPECT_EQ(job.codePage, windows1252);
    EXPECT_EQ(job.strayControls, 0);
    EXPECT_TRUE(job.cutLast);
    EXPECT_EQ(job.qrCodes, std::vector<std::string>{ids.front()});
    const std::vector<std::string> head(job.lines.begin(), job.lines.begin() + 10);
    EXPECT_EQ(head, (std::vector<std::string>{
                        "Central de autobuses", "BOLETO", "", "Camion........: bux1",
                        "Destino.......: Merida", "Salida........: 07:00", "Asiento.......: 4",
                        "Pasajero......: Pe\u00f1a", "Tipo..........: ESTUDIANTE",
                        "Precio........: $127.50"}));
    EXPECT_TRUE(holdsLine(job, ids.front()));
    // Looks at the raw bytes, since the decoded line reads the same whatever encoding was sent.
    // The literal is split because a hex escape takes every hex digit after it: unsplit, \xF1a
    // would be read as one number.
    EXPECT_NE(raw.front().find("Pe\xF1"
                               "a\n"),
              std::string::npos)
        << "not one Windows-1252 byte";
    ASSERT_NO_FATAL_FAILURE(leaveDesk());
}

TEST_F(PrinterTest, TypedNameComesWithoutItsEscapeAndAnAccentIsOneByte) {
    ASSERT_NO_FATAL_FAILURE(startServerWithQueue());
    // With the variable gone, the queue can only come from --impresora, so the job arriving proves
    // the option works by itself.
    deskEnvironment.erase("TAQUILLA_IMPRESORA");
    const PipedRun run = runTaquilla({"--impresora", queue}, " 1s14\nPe\x1b@\xc3\xb1x\n1s66 ");
    ASSERT_TRUE(run.end && run.end->exitCode == 0) << run.output << run.errors;
    const std::vector<std::string> jobs = printer.waitForJobs(1);
    ASSERT_EQ(jobs.size(), 1U) << cups.errorLog();
    const EscPosJob job = readEscPos(jobs.front());
    EXPECT_EQ(job.strayControls, 0);
    ASSERT_GE(job.lines.size(), 8U);
    // A typed escape byte is dropped without a trace, leaving the @ that followed it. In a name
    // read from the journal it becomes a question mark instead, as the next test shows.
    EXPECT_EQ(job.lines[7], "Pasajero......: Pe@\u00f1x");
    EXPECT_NE(jobs.front().find("Pe@\xF1x\n"), std::string::npos);
}

// A journal is a file anyone with the folder's rights can write: a name in it with escapes, and a
// station's name in the environment with one, print as text on narrow paper.
TEST_F(PrinterTest, EscapesInTheJournalAndTheStationsNamePrintAsText) {
    ASSERT_NO_FATAL_FAILURE(startServerWithQueue());
    const std::string id = std::to_string(std::time(nullptr)) + "-4242-1";
    // Writing the record by hand brings the control bytes in past the keyboard, where the escape
    // would have been dropped. ESC @ resets an ESC/POS printer and GS V cuts the paper, so either
    // one sent through would act on the printer.
    writeFile("movimientos.csv",
              "id,fecha,ventanilla,operacion,camion,asiento,tipo,precio,pasajero\r\n" + id +
                  ",2026-12-22T08:01:12-06:00,ana@pts/3,venta,bux1,4,A,150,Pe\x1b@x\x1dV\x42\r\n");
    deskEnvironment["TAQUILLA_ANCHO"] = "58";
    deskEnvironment["TAQUILLA_CENTRAL"] = "Terminal \x1b@Sur";
    const PipedRun run = runTaquilla({"--reimprimir", id});
    ASSERT_TRUE(run.end && run.end->exitCode == 0) << run.errors;
    const EscPosJob job = onlyJob();
    EXPECT_EQ(job.strayControls, 0);
    EXPECT_EQ(job.codePage, windows1252);
    // Paper width 58 holds 32 characters a line here, and the decoder reports the longest line it
    // found.
    EXPECT_LE(job.widestLine, 32);
    ASSERT_GE(job.lines.size(), 9U);
    EXPECT_EQ(job.lines[0], "Terminal ?@Sur");
    EXPECT_EQ(job.lines[8], "Pasajero......: Pe?@x?VB");
    EXPECT_EQ(job.qrCodes, std::vector<std::string>{id});
    EXPECT_TRUE(job.cutLast);
}

// The sale and its cancellation each print a job and write a record, so jobs[0] and ids[0] belong
// to the ticket, jobs[1] and ids[1] to the slip.
TEST_F(PrinterTest, CancellationPrintsASlipWithTheTicketsNumber) {
    ASSERT_NO_FATAL_FAILURE(startServerWithQueue());
    const PipedRun run = runTaquilla({}, " 1s12\nLuis\n1s22\ns66 ");
    ASSERT_TRUE(run.end && run.end->exitCode == 0) << run.output << run.errors;
    const std::vector<std::string> jobs = printer.waitForJobs(2);
    ASSERT_EQ(jobs.size(), 2U) << cups.errorLog();
    const std::vector<std::string> ids = journalIds();
    ASSERT_EQ(ids.size(), 2U);
    const EscPosJob slip = readEscPos(jobs[1]);
    ASSERT_GE(slip.lines.size(), 17U);
    EXPECT_EQ(slip.lines[1], "CANCELACION DE BOLETO");
    EXPECT_EQ(slip.lines[6], "Asiento.......: 2");
    EXPECT_EQ(slip.lines[7], "Pasajero......: Luis");
    EXPECT_EQ(slip.lines[9], "Devuelto......: $150.00");
    EXPECT_EQ(slip.lines[14], ids[0]);
    EXPECT_EQ(slip.lines[16], ids[1]);
    // The slip's text carries both numbers, but its QR code holds the sale's, the same one as on
    // the ticket being returned.
    EXPECT_EQ(slip.qrCodes, std::vector<std::string>{ids[0]});
    EXPECT_TRUE(slip.cutLast);
}

TEST_F(PrinterTest, ReprintPrintsTheSaleAgainMarkedAsOftenAsAsked) {
    ASSERT_NO_FATAL_FAILURE(startServerWithQueue());
    ASSERT_TRUE(runTaquilla({}, " 1s13\nAna\n1s66 ").end);
    ASSERT_EQ(printer.waitForJobs(1).size(), 1U);
    const std::vector<std::string> ids = journalIds();
    ASSERT_EQ(ids.size(), 1U);
    const std::string journal = readFile("movimientos.csv");
    for (int round = 0; round < 2; ++round) {
        const PipedRun reprint = runTaquilla({"--reimprimir", ids.front()});
        ASSERT_TRUE(reprint.end && reprint.end->exitCode == 0) << reprint.errors;
        EXPECT_EQ(reprint.output, "");
    }
    // The count is of all jobs since the listener began: the ticket from the sale plus one for
    // each of the two reprints.
    const std::vector<std::string> jobs = printer.waitForJobs(3);
    ASSERT_EQ(jobs.size(), 3U);
    const EscPosJob first = readEscPos(jobs[0]);
    for (const std::size_t again : {1U, 2U}) {
        EscPosJob reprinted = readEscPos(jobs[again]);
        ASSERT_GE(reprinted.lines.size(), 3U);
        EXPECT_EQ(reprinted.lines[2], "REIMPRESION");
        // Taking out the mark must leave the first ticket line for line, so a reprint may differ
        // from it in nothing else.
        reprinted.lines.erase(reprinted.lines.begin() + 2);
        EXPECT_EQ(reprinted.lines, first.lines);
        EXPECT_EQ(reprinted.qrCodes, std::vector<std::string>{ids.front()});
    }
    EXPECT_EQ(readFile("movimientos.csv"), journal) << "a reprint is no change";
}

// One sale and its cancellation give two ids that are in the journal and still cannot be
// reprinted. The other two ids are in no record, and the last shows that the error message turns
// an escape byte into a question mark before it reaches the clerk's terminal.
TEST_F(PrinterTest, ReprintRefusesAnIdTheJournalHoldsNoSaleFor) {
    ASSERT_NO_FATAL_FAILURE(startServerWithQueue());
    ASSERT_TRUE(runTaquilla({}, " 1s12\nLuis\n1s22\ns66 ").end);
    ASSERT_EQ(printer.waitForJobs(2).size(), 2U);
    const std::vector<std::string> ids = journalIds();
    ASSERT_EQ(ids.size(), 2U);
    struct Refused {
        std::string id;
        std::string why;
    };
    for (const Refused& refused :
         {Refused{ids[0], "fue cancelado"}, Refused{ids[1], "es una cancelacion"},
          Refused{"1766420000-4242-1", "no hay venta con el numero 1766420000-4242-1"},
          Refused{"\x1b[2J", "no hay venta con el numero ?[2J"}}) {
        const PipedRun reprint = runTaquilla({"--reimprimir", refused.id});
        ASSERT_TRUE(reprint.end);
        EXPECT_EQ(reprint.end->exitCode, 1);
        EXPECT_NE(reprint.errors.find(refused.why), std::string::npos) << reprint.errors;
    }
    // Waits for a third job that must not come, so the short limit is what ends the wait; only the
    // ticket and the slip from the set-up may be there.
    EXPECT_EQ(printer.waitForJobs(3, std::chrono::milliseconds(200)).size(), 2U);
}

// Where CUPS cannot take the job: the sale stands, in the bus file and the journal, and the
// clerk reads why on a screen of its own.
struct Unprintable {
    // Becomes part of the test's name, so it may hold only letters, digits and underscores.
    const char* label;
    bool serverRunning;
    const char* destination;
    // The text expected in brackets after the failure message, to the letter.
    const char* reason;
};

class UnprintableTest : public PrinterTest, public testing::WithParamInterface<Unprintable> {};

// Follows one sale through the failure screen, a second failed try and the way back to the route
// screen, checking the bus file and the journal before and after.
TEST_P(UnprintableTest, SaleStandsAndTheClerkIsTold) {
    if (GetParam().serverRunning) {
        ASSERT_NO_FATAL_FAILURE(startServerWithQueue());
    }
    deskEnvironment["TAQUILLA_IMPRESORA"] = GetParam().destination;
    ASSERT_NO_FATAL_FAILURE(openDesk());
    ASSERT_NO_FATAL_FAILURE(enterRoute(1));
    // sellSeat expects the route screen after the sale, but here the failure screen comes first,
    // so the sale is made step by step.
    ASSERT_NO_FATAL_FAILURE(chooseTicket(5, "Rosa", "1"));
    ASSERT_TRUE(term.waitForText(texts::answerHint));
    term.sendKeys("s");
    ASSERT_TRUE(term.waitForText(texts::printAgain));
    const std::vector<std::string> ids = journalIds();
    ASSERT_EQ(ids.size(), 1U);
    EXPECT_EQ(term.row(1), std::string(texts::printFailure) + " (" + GetParam().reason + ")");
    EXPECT_EQ(term.row(2), texts::saleStands + ids.front());
    EXPECT_EQ(term.row(3), "");
    EXPECT_EQ(term.row(4), texts::printAgain);
    EXPECT_NE(readFile("bux1.txt").find("5 A 150 1 Rosa"), std::string::npos);

    // Trying again fails again the same way; any other key goes on with the sale made.
    term.sendKeys("s");
    ASSERT_TRUE(term.waitUntil([&] { return term.row(4) == texts::printAgain; }));
    term.sendKeys("n");
    ASSERT_NO_FATAL_FAILURE(waitForRouteScreen());
    EXPECT_TRUE(showsAt(harness::seatCell(5).column, harness::seatCell(5).row, "5 A"));
    ASSERT_NO_FATAL_FAILURE(leaveDesk());
    // The ids must be the same as before the second try: printing again repeats the job only and
    // records no second sale.
    EXPECT_EQ(journalIds(), ids);
    EXPECT_NE(readFile("bux1.txt").find("5 A 150 1 Rosa"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Printing, UnprintableTest,
    testing::Values(Unprintable{"cupsNotRunning", false, queue, "CUPS no responde"},
                    Unprintable{"noSuchQueue", true, "cola_perdida",
                                "no existe la impresora cola_perdida"}),
    [](const testing::TestParamInfo<Unprintable>& named) { return named.param.label; });

// The desk opens and sells while no server runs. It already has the client settings from SetUp, so
// the server started later is found by the same desk on its next try, without reopening it.
TEST_F(PrinterTest, TryingAgainPrintsOnceCupsIsBack) {
    ASSERT_NO_FATAL_FAILURE(openDesk());
    ASSERT_NO_FATAL_FAILURE(enterRoute(1));
    ASSERT_NO_FATAL_FAILURE(chooseTicket(6, "Ines", "5"));
    ASSERT_TRUE(term.waitForText(texts::answerHint));
    term.sendKeys("s");
    ASSERT_TRUE(term.waitForText(texts::printAgain));
    ASSERT_NO_FATAL_FAILURE(startServerWithQueue());
    term.sendKeys("s");
    ASSERT_NO_FATAL_FAILURE(waitForRouteScreen());
    const EscPosJob job = onlyJob();
    EXPECT_TRUE(holdsLine(job, "Pasajero......: Ines"));
    EXPECT_TRUE(holdsLine(job, "Tipo..........: INSEN"));
    ASSERT_NO_FATAL_FAILURE(leaveDesk());
}

TEST_F(PrinterTest, PrinterThatNeverAcceptsDoesNotHoldTheDeskUp) {
    // Uses a listener of its own in place of the fixture's, so the queue is added by hand with
    // this port. CUPS itself is healthy and takes the jobs; only the printer behind it never
    // answers. The second sale shows that a job already stuck does not hold up the next.
    CPrinterListener hung(CPrinterListener::Accepting::never);
    ASSERT_NO_FATAL_FAILURE(cups.start());
    ASSERT_NO_FATAL_FAILURE(cups.addRawQueue(queue, hung.port()));
    ASSERT_NO_FATAL_FAILURE(openDesk());
    ASSERT_NO_FATAL_FAILURE(enterRoute(1));
    // Each sale's route screen comes back within sellSeat's deadline, the jobs waiting in CUPS.
    ASSERT_NO_FATAL_FAILURE(sellSeat(7, "Ana", '1'));
    ASSERT_NO_FATAL_FAILURE(sellSeat(8, "Luis", '1'));
    ASSERT_NO_FATAL_FAILURE(leaveDesk());
    EXPECT_EQ(journalIds().size(), 2U);
}

TEST_F(PrinterTest, CupsThatDoesNotAnswerIsToldWithinAMoment) {
    ASSERT_NO_FATAL_FAILURE(startServerWithQueue());
    // The queue has to be added before the freeze, as a frozen server would not answer that
    // request either. Unlike a server that is not running, this one gives no refusal at once, so
    // the failure is known only when the wait for an answer runs out.
    ASSERT_NO_FATAL_FAILURE(cups.freeze());
    ASSERT_NO_FATAL_FAILURE(openDesk());
    ASSERT_NO_FATAL_FAILURE(enterRoute(1));
    // The route screen comes back with the sale at once; CUPS's silence is told a moment later.
    ASSERT_NO_FATAL_FAILURE(sellSeat(9, "Lalo", '1'));
    ASSERT_TRUE(term.waitForText(texts::printAgain));
    EXPECT_EQ(term.row(1), std::string(texts::printFailure) + " (CUPS no contesto a tiempo)");
    term.sendKeys("n");
    ASSERT_NO_FATAL_FAILURE(waitForRouteScreen());
    ASSERT_NO_FATAL_FAILURE(leaveDesk());
    EXPECT_EQ(journalIds().size(), 1U);
}

// The failure arrives after the clerk has left the route, so it has to interrupt whichever menu is
// showing, and the key that dismisses it must bring back that menu and not the route screen.
TEST_F(PrinterTest, TicketNotPrintedIsToldOnTheMainMenuTooAndTheMenuComesBack) {
    ASSERT_NO_FATAL_FAILURE(startServerWithQueue());
    ASSERT_NO_FATAL_FAILURE(cups.freeze());
    ASSERT_NO_FATAL_FAILURE(openDesk());
    ASSERT_NO_FATAL_FAILURE(enterRoute(1));
    // Back on the main menu before CUPS's silence is found out.
    ASSERT_NO_FATAL_FAILURE(sellSeat(9, "Lalo", '1'));
    term.sendKeys("6");
    ASSERT_NO_FATAL_FAILURE(waitForMainMenu());
    ASSERT_TRUE(term.waitForText(texts::printAgain)) << term.screenDump();
    EXPECT_EQ(term.row(1), std::string(texts::printFailure) + " (CUPS no contesto a tiempo)");
    term.sendKeys("n");
    ASSERT_NO_FATAL_FAILURE(waitForMainMenu());
    term.sendKeys("6");
    ASSERT_TRUE(term.waitForText(texts::farewell));
    EXPECT_EQ(journalIds().size(), 1U);
}

// The bus file holds the name in Windows-1252, with F1 for the n with tilde. The list must reach
// the printer readable and leave standard output empty.
TEST_F(PrinterTest, PassengerListGoesToThePrinterWithImpresora) {
    ASSERT_NO_FATAL_FAILURE(startServerWithQueue());
    writeFile("bux1.txt", harness::busFileText(20, {{3, 'E', "127.5", 1,
                                                     "Pe\xF1"
                                                     "a"},
                                                    {9, 'A', "150", 1, "Luis"}}));
    deskEnvironment.erase("TAQUILLA_IMPRESORA");
    const PipedRun run = runTaquilla({"--impresora", queue, "--pasajeros", "bux1"});
    ASSERT_TRUE(run.end && run.end->exitCode == 0) << run.errors;
    EXPECT_EQ(run.output, "");
    const EscPosJob job = onlyJob();
    EXPECT_EQ(job.lines, (std::vector<std::string>{"Central de autobuses", "Lista de pasajeros",
                                                   "Camion bux1 a Merida, salida 07:00", "",
                                                   "Asiento Tipo       Pasajero",
                                                   "      3 ESTUDIANTE Pe\u00f1a",
                                                   "      9 ADULTO     Luis", "", "Pasajeros: 2"}));
    EXPECT_TRUE(job.cutLast);
}

// Without a printer the list is for the terminal or a pipe; no server is needed.
class PassengerListTest : public harness::DeskTest {};

// Seat 7's record, with type ?, price 0 and a last number of 2, is neither listed nor counted, so
// three records give two passengers. Names stored as single bytes come out in UTF-8, and the blank
// line the printed list has before its total is absent here.
TEST_F(PassengerListTest, GoesToStandardOutputThroughTheStore) {
    writeEmptyBusFiles();
    writeFile("bux2.txt", harness::busFileText(15, {{1, 'N', "150", 1,
                                                     "Pe\xF1"
                                                     "a"},
                                                    {15, 'I', "90", 1, "Jos\xE9"},
                                                    {7, '?', "0", 2, "?"}}));
    const PipedRun run = harness::runPiped(TAQUILLA_BINARY, {"--pasajeros", "bux2"}, "", workDir());
    ASSERT_TRUE(run.end && run.end->exitCode == 0) << run.errors;
    EXPECT_EQ(run.output, "Central de autobuses\n"
                          "Lista de pasajeros\n"
                          "Camion bux2 a pomuch, salida 08:00\n"
                          "\n"
                          "Asiento Tipo       Pasajero\n"
                          "      1 INFANTE    Pe\u00f1a\n"
                          "     15 INSEN      Jos\u00e9\n"
                          "Pasajeros: 2\n");
    EXPECT_EQ(run.errors, "");
}

TEST_F(PassengerListTest, BusWithoutItsFileIsRefused) {
    writeEmptyBusFiles();
    // Removed after all the files are made, so bus 3 is a known bus that lacks only its file. The
    // message goes to the error output and nothing to standard output, so a pipe reading the list
    // gets no partial text.
    std::filesystem::remove(pathOf("bux3.txt"));
    const PipedRun run = harness::runPiped(TAQUILLA_BINARY, {"--pasajeros", "bux3"}, "", workDir());
    ASSERT_TRUE(run.end);
    EXPECT_EQ(run.end->exitCode, 1);
    EXPECT_EQ(run.errors, "taquilla: --pasajeros: no existe el archivo bux3.txt\n");
    EXPECT_EQ(run.output, "");
}

} // namespace
