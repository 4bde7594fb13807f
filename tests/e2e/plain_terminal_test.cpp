// The desk on a terminal it cannot draw on (TERM unset, dumb or unknown) and through pipes, as
// over ssh without a pty: keys one at a time and lines echoed on a terminal, and nothing in a
// bus file able to drive the clerk's terminal.

#include "desk_test_fixture.h"
#include "piped_run.h"

#include <ostream>
#include <string>
#include <vector>

namespace {

using harness::busFileName;
using harness::busFileText;
using harness::Environment;

struct PlainTerminal {
    const char* name;
    Environment environment;
};

void PrintTo(const PlainTerminal& row, std::ostream* out) {
    *out << row.name;
}

const PlainTerminal plainTerminals[] = {
    {"NoTerm", {{"TERM", std::nullopt}}},
    {"DumbTerm", {{"TERM", "dumb"}}},
    {"UnknownTerm", {{"TERM", "no-such-terminal"}}},
};

// What a name in a bus file could hold to clear the clerk's screen, retitle the window and ring
// the bell. The loader takes such a line for damage and holds its seat, so the name never gets
// as far as the screen; the plain console would show its controls as '?' all the same.
const std::string hostileName = "\x1b[2J\x1b]0;X\x07";
const std::string heldNews = "Asientos ilegibles (apartados): 3";

class PlainTerminalTest : public harness::DeskTest,
                          public ::testing::WithParamInterface<PlainTerminal> {
protected:
    void SetUp() override {
        DeskTest::SetUp();
        deskEnvironment = GetParam().environment;
        writeEmptyBusFiles();
    }

    // Plain output scrolls: each wait looks only at what came after the last key.
    void press(const std::string& keys, const std::string& awaited) {
        const std::size_t from = term.mark();
        term.sendKeys(keys);
        ASSERT_TRUE(term.waitUntil([&] {
            return term.bytesSince(from).find(awaited) != std::string::npos;
        })) << "after '"
            << harness::keyName(keys) << "', no '" << awaited << "'";
    }

    void startPastStartUp() {
        startDesk();
        ASSERT_TRUE(term.waitForText(texts::startUpPrompt));
        ASSERT_NO_FATAL_FAILURE(press(" ", texts::mainMenuPrompt));
    }

    void leaveFromRouteMenu() {
        ASSERT_NO_FATAL_FAILURE(press("6", texts::mainMenuPrompt));
        ASSERT_NO_FATAL_FAILURE(press("6", texts::farewell));
        term.sendKeys(" ");
        const auto end = term.waitForExit();
        ASSERT_TRUE(end.has_value()) << "the desk did not end";
        EXPECT_EQ(end->exitCode, 0) << "signal " << end->signal;
    }
};

// One key is one answer, with no Enter: the manual's keys work as on a terminal the desk draws
// on, and the terminal is given back as it was.
TEST_P(PlainTerminalTest, SellsASeatKeyByKey) {
    ASSERT_NO_FATAL_FAILURE(startPastStartUp());
    ASSERT_NO_FATAL_FAILURE(press("1", texts::continuePrompt));
    ASSERT_NO_FATAL_FAILURE(press("s", texts::routeMenuPrompt));
    ASSERT_NO_FATAL_FAILURE(press("1", texts::seatPrompt));
    // Lines are echoed and edited by the terminal itself.
    ASSERT_NO_FATAL_FAILURE(press("3\x7F"
                                  "2\r",
                                  texts::namePrompt));
    ASSERT_NO_FATAL_FAILURE(press("Luis\r", harness::lastTicketType));
    EXPECT_NE(term.screenText().find("\nLuis\n"), std::string::npos) << "the name was not echoed";
    ASSERT_NO_FATAL_FAILURE(press("1", "Vender boleto 2 (s/n)"));
    ASSERT_NO_FATAL_FAILURE(press("s", texts::routeMenuPrompt));
    EXPECT_EQ(busFile(1), busFileText(20, {{2, 'A', "150", 1, "Luis"}}));
    ASSERT_NO_FATAL_FAILURE(leaveFromRouteMenu());
    EXPECT_EQ(term.modes(), term.modesAtStart());
    EXPECT_TRUE(term.bytesSince(0).ends_with("Destruyendo bux1...\r\n"));
}

TEST_P(PlainTerminalTest, EscapeSequencesInANameNeverReachTheTerminal) {
    const std::string hostile = busFileText(20, {{3, 'A', "150", 1, hostileName}});
    writeFile(busFileName(1), hostile);
    startDesk();
    ASSERT_TRUE(term.waitForText(texts::startUpPrompt));
    ASSERT_NO_FATAL_FAILURE(press(" ", heldNews));
    ASSERT_NO_FATAL_FAILURE(press("\r", texts::mainMenuPrompt));
    ASSERT_NO_FATAL_FAILURE(press("1", texts::continuePrompt));
    ASSERT_NO_FATAL_FAILURE(press("s", texts::routeMenuPrompt));
    ASSERT_NO_FATAL_FAILURE(press("4", "TOTAL  "));
    ASSERT_NO_FATAL_FAILURE(press(" ", texts::routeMenuPrompt));
    ASSERT_NO_FATAL_FAILURE(leaveFromRouteMenu());
    const std::string output = term.bytesSince(0);
    EXPECT_EQ(output.find('\x1b'), std::string::npos) << output;
    EXPECT_EQ(output.find('\x07'), std::string::npos) << output;
    EXPECT_EQ(readFile("bux1.txt.damaged"), hostile) << "the file's own bytes are kept aside";
}

// An arrow's bytes begin with ESC, yet only Esc leaves a dialogue: at a line, Esc and the
// Enter the terminal needs; at the type menu, Esc alone.
TEST_P(PlainTerminalTest, EscLeavesADialogueAndAnArrowDoesNot) {
    ASSERT_NO_FATAL_FAILURE(startPastStartUp());
    ASSERT_NO_FATAL_FAILURE(press("1", texts::continuePrompt));
    ASSERT_NO_FATAL_FAILURE(press("s", texts::routeMenuPrompt));
    ASSERT_NO_FATAL_FAILURE(press("1", texts::seatPrompt));
    ASSERT_NO_FATAL_FAILURE(press("2\r", texts::namePrompt));
    ASSERT_NO_FATAL_FAILURE(press("Luis\r", harness::lastTicketType));
    // Up, as a terminal without keypad mode sends it, then the adult's key.
    ASSERT_NO_FATAL_FAILURE(press("\x1b[A1", "Vender boleto 2 (s/n)"));
    ASSERT_NO_FATAL_FAILURE(press("n", texts::routeMenuPrompt));

    ASSERT_NO_FATAL_FAILURE(press("1", texts::seatPrompt));
    ASSERT_NO_FATAL_FAILURE(press("3\r", texts::namePrompt));
    ASSERT_NO_FATAL_FAILURE(press("Eva\r", harness::lastTicketType));
    ASSERT_NO_FATAL_FAILURE(press("\x1b", texts::routeMenuPrompt));
    ASSERT_NO_FATAL_FAILURE(press("2", texts::seatPrompt));
    ASSERT_NO_FATAL_FAILURE(press("\x1b\r", texts::routeMenuPrompt));
    ASSERT_NO_FATAL_FAILURE(leaveFromRouteMenu());
    EXPECT_EQ(busFile(1), busFileText(20));
    EXPECT_FALSE(fileExists("movimientos.csv")) << "a change was made";
}

INSTANTIATE_TEST_SUITE_P(Plain, PlainTerminalTest, ::testing::ValuesIn(plainTerminals),
                         [](const ::testing::TestParamInfo<PlainTerminal>& param) {
                             return param.param.name;
                         });

class PipedDeskTest : public harness::DeskTest {};

// As through `ssh host taquilla` without a pty.
TEST_F(PipedDeskTest, EscapeSequencesInANameNeverReachTheOutput) {
    writeEmptyBusFiles();
    writeFile(busFileName(1), busFileText(20, {{3, 'A', "150", 1, hostileName}}));
    const harness::PipedRun run = harness::runPiped(TAQUILLA_BINARY, {}, " \r1s4 66 ", workDir());
    ASSERT_TRUE(run.end.has_value()) << "the desk did not end:\n" << run.output;
    EXPECT_EQ(run.end->exitCode, 0) << run.errors;
    EXPECT_NE(run.output.find(heldNews), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find('\x1b'), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find('\x07'), std::string::npos) << run.output;
    EXPECT_TRUE(run.output.ends_with("Destruyendo bux1...")) << "piped output keeps its bytes";
}

struct CounterScript {
    const char* name;
    std::string script;
    std::vector<harness::BusFileSeat> sold; // on bus 1 afterwards
};

void PrintTo(const CounterScript& script, std::ostream* out) {
    *out << script.name;
}

class CounterScriptTest : public harness::DeskTest,
                          public ::testing::WithParamInterface<CounterScript> {};

// A script meets the seat prompt, the type menu and Esc as a clerk at a terminal does.
TEST_P(CounterScriptTest, SellsWhatTheClerkWouldHave) {
    writeEmptyBusFiles();
    const harness::PipedRun run =
        harness::runPiped(TAQUILLA_BINARY, {}, GetParam().script, workDir());
    ASSERT_TRUE(run.end.has_value()) << "the desk did not end:\n" << run.output;
    EXPECT_EQ(run.end->exitCode, 0) << run.errors;
    EXPECT_EQ(run.output.find(texts::noSuchSeat), std::string::npos) << run.output;
    EXPECT_EQ(busFile(1), busFileText(20, GetParam().sold));
}

INSTANTIATE_TEST_SUITE_P(
    Piped, CounterScriptTest,
    ::testing::Values(
        // Blank lines before the seat are skipped, as >> skips them.
        CounterScript{"BlankLinesAtTheSeatPrompt",
                      " 1s1\n\n \t\n2\nLuis\n1s66 ",
                      {{2, 'A', "150", 1, "Luis"}}},
        // Keys no type has, Enter and Backspace among them, before the adult's.
        CounterScript{"KeysNoTypeHasAtTheTypeMenu",
                      " 1s12\nLuis\nx9\n\x7F"
                      "1s66 ",
                      {{2, 'A', "150", 1, "Luis"}}},
        // A lone ESC at the sale's seat, its name, its type menu and the cancellation's seat,
        // each leaving its dialogue; then a sale that goes through.
        CounterScript{"LoneEscAtEachPrompt",
                      " 1s1\x1b\n12\n\x1b\n12\nLuis\n\x1b"
                      "2 \x1b \n13\nEva\n1s66 ",
                      {{3, 'A', "150", 1, "Eva"}}}),
    [](const ::testing::TestParamInfo<CounterScript>& script) {
        return std::string(script.param.name);
    });

// Typed lines drop control characters on every console, so no script can store one.
TEST_F(PipedDeskTest, ControlCharactersInATypedNameAreNotStored) {
    writeEmptyBusFiles();
    const harness::PipedRun run =
        harness::runPiped(TAQUILLA_BINARY, {}, " 1s12\nA\x1b\x07na\n1s66 ", workDir());
    ASSERT_TRUE(run.end.has_value()) << "the desk did not end:\n" << run.output;
    EXPECT_EQ(run.end->exitCode, 0) << run.errors;
    EXPECT_EQ(busFile(1), busFileText(20, {{2, 'A', "150", 1, "Ana"}}));
}

} // namespace
