// The console as the clerk sees it: the probe program draws and reads through a real session on
// a pseudo-terminal, and the tests read the emulated screen back.

#include "piped_run.h"
#include "terminal_test_fixture.h"

#include <algorithm>
#include <array>
#include <iostream>
#include <optional>
#include <signal.h>
#include <string.h>
#include <string>
#include <vector>

namespace {

using harness::CTerminal;

// The ANSI colour a terminal shows for each console palette number: curses numbers blue and
// red, cyan and brown the other way round.
constexpr std::array<int, 8> ansiOf{0, 4, 2, 6, 1, 5, 3, 7};
// An index into ansiOf, not an ANSI number: ansiOf[4] is 1, the terminal's red. It has to stay
// equal to the console::red that the probe's stream scenario draws RIGHT on.
constexpr int consoleRed = 4;

// Each test names a probe scenario, waits for text that scenario writes last or at a known point,
// and only then reads cells. The probe is another process, so reading the screen without such a
// wait would race with its drawing.
class ConsoleTest : public harness::TerminalTest {
protected:
    // The scenario is looked up by this exact string in the probe's table. An unknown name makes
    // the probe print its usage and return 2, so a misspelling here shows up as a wait for text
    // that never comes.
    void startProbe(const std::string& scenario) {
        term.start(CONSOLE_PROBE, {scenario}, workDir());
    }

    // The probe ends after its last wait for a key.
    void finishProbe() {
        // One key is enough only where the scenario itself is past its own waits, as it answers
        // the getch in the probe's main. Scenarios built on keyLoop or redraw take a space as one
        // more key, so their tests end them with a signal instead.
        term.sendKeys(" ");
        const auto end = term.waitForExit();
        ASSERT_TRUE(end.has_value()) << "the probe did not end";
        EXPECT_EQ(end->exitCode, 0) << "signal " << end->signal;
    }
};

// The probe draws digit c at column 10 + 3c, on background c, in colour (c + 1) % 8. Digit 3, for
// example, stands at column 19 on ANSI 6 with ANSI 1 as its text colour, since ansiOf[3] is 6 and
// ansiOf[4] is 1.
TEST_F(ConsoleTest, CprintfCellsStandWhereGotoxyPutThemInTheirColours) {
    startProbe("colours");
    ASSERT_TRUE(term.waitForText("0  1  2  3  4  5  6  7"));
    for (int colour = 0; colour < 8; ++colour) {
        SCOPED_TRACE("palette number " + std::to_string(colour));
        const int column = 10 + 3 * colour;
        EXPECT_EQ(term.text(column, 4, 1), std::to_string(colour));
        EXPECT_EQ(term.background(column, 4), ansiOf[colour]);
        EXPECT_EQ(term.foreground(column, 4), ansiOf[(colour + 1) % 8]);
        // The cells cprintf skipped keep the terminal's own colours.
        EXPECT_EQ(term.background(column + 1, 4), std::nullopt);
    }
    // This key answers the scenario's own getch, which stands before its clrscr; the one
    // finishProbe sends later answers the getch in main.
    term.sendKeys(" ");
    // clrscr erases everything and homes the cursor.
    ASSERT_TRUE(term.waitUntil([&] { return term.row(1) == "cleared" && term.row(4).empty(); }));
    // Palette number 7 is still the background in force when the probe calls clrscr, so this also
    // shows that erasing uses the terminal's own colours and not the last ones set.
    for (int colour = 0; colour < 8; ++colour) {
        EXPECT_EQ(term.background(10 + 3 * colour, 4), std::nullopt)
            << "a cell clrscr erased keeps palette number " << colour << "'s background";
    }
    finishProbe();
}

TEST_F(ConsoleTest, StreamTextGoesAtTheCursorInNormalColoursAndALineEndErasesNothing) {
    startProbe("stream");
    ASSERT_TRUE(term.waitForText("6789"));
    // The word "left" fills columns 1 to 4 and 35 blanks reach column 39, so RIGHT still starts at
    // 40. It was drawn before the line end was written beside it, and would be gone if that erased
    // the rest of the row.
    EXPECT_EQ(term.row(5), "left" + std::string(35, ' ') + "RIGHT");
    EXPECT_EQ(term.background(40, 5), ansiOf[consoleRed]);
    // Both texts were streamed after cprintf had set red and light grey; nullopt means the cell
    // has the terminal's default colour, so none of that reached the stream.
    for (const CTerminal::Position at : {CTerminal::Position{1, 5}, CTerminal::Position{1, 6}}) {
        EXPECT_EQ(term.foreground(at.column, at.row), std::nullopt) << "row " << at.row;
        EXPECT_EQ(term.background(at.column, at.row), std::nullopt) << "row " << at.row;
    }
    EXPECT_EQ(term.row(6), "next");
    // Past column 80 the text wraps to the next row.
    EXPECT_EQ(term.text(75, 10, 6), "012345");
    // Ten digits from column 75: six fit in columns 75 to 80 and the other four start the next
    // row.
    EXPECT_EQ(term.row(11), "6789");
    finishProbe();
}

TEST_F(ConsoleTest, TabsStopAtEveryEighthColumn) {
    startProbe("tabs");
    // On the last row the tab leaves from column 9 and stops at 17, which leaves eight blank cells
    // before the r. Seeing them means all three rows are drawn.
    ASSERT_TRUE(term.waitForText("        r"));
    struct Stop {
        int row;
        int column;
        const char* text;
    };
    // Stops are at columns 9, 17, 25 and so on, and a tab always moves on by at least one cell.
    const Stop stops[] = {
        {1, 9, "b"},  // from column 2
        {1, 17, "c"}, // from column 10
        {2, 9, "q"},  // from column 8, just before a stop
        {3, 17, "r"}, // from column 9, a stop itself: on to the next one
    };
    for (const Stop& stop : stops) {
        EXPECT_EQ(term.text(stop.column, stop.row, 1), stop.text) << "row " << stop.row;
    }
    EXPECT_EQ(term.row(1), "a       b       c") << "a tab writes no cells of its own";
    finishProbe();
}

TEST_F(ConsoleTest, StreamTextAtTheBottomRowScrollsTheScreenUp) {
    startProbe("scroll");
    // The cursor is checked below as well as the text, and it can arrive after the text does, so
    // both are waited for together.
    ASSERT_TRUE(term.waitUntil([&] {
        return term.screenText().find("line 30") != std::string::npos &&
               term.cursor().row == term.rows();
    }));
    const int rows = term.rows();
    for (int row = 1; row < rows; ++row) {
        EXPECT_EQ(term.row(row), "line " + std::to_string(30 - (rows - 1) + row));
    }
    EXPECT_EQ(term.row(rows), "");
    EXPECT_EQ(term.cursor().column, 1);
    finishProbe();
}

TEST_F(ConsoleTest, Windows1252TextShowsAsTheSameCharacters) {
    startProbe("cp1252");
    ASSERT_TRUE(term.waitForText("rbol"));
    EXPECT_EQ(term.row(1), "Ni\xC3\xB1os \xE2\x82\xAC \xC2\xBFQu\xC3\xA9?");
    EXPECT_EQ(term.row(2), "A\xC3\xB1o \xC3\x81rbol") << "cprintf converts as the stream does";
    // Columns 3 and 4 are asked for: the accented letter takes two bytes in UTF-8 but must fill
    // only column 3, with the o right after it.
    EXPECT_EQ(term.text(3, 1, 2), "\xC3\xB1o") << "one byte, one cell";
    finishProbe();
}

// The echo and the word are separate fields because they can differ: what follows a space is
// echoed but not read, and a Tab is echoed as blanks.
struct TypedWord {
    const char* what;
    std::string keys;  // as a UTF-8 terminal sends them, before Enter
    std::string echo;  // what the line shows after the prompt
    std::string bytes; // the word `>>` reads, in hex
};

// GoogleTest finds this overload through the type's namespace and uses it to print the parameter;
// without it the report would show the struct in a generic form.
void PrintTo(const TypedWord& word, std::ostream* out) {
    *out << word.what;
}

class TypedWordTest : public ConsoleTest, public ::testing::WithParamInterface<TypedWord> {};

TEST_P(TypedWordTest, IsEchoedAndReadAsWindows1252) {
    // This suite is instantiated without a name generator, so its cases are only numbered; the
    // trace says which one failed.
    SCOPED_TRACE(GetParam().what);
    startProbe("word");
    ASSERT_TRUE(term.waitForText("Nombre:"));
    term.sendLine(GetParam().keys);
    // The probe writes the hex only after the word has been read, so by now the echo is complete
    // and row 4 can be compared whole. The bytes field must match the format of the probe's
    // hexBytes: upper case, one space between bytes.
    ASSERT_TRUE(term.waitForText(GetParam().bytes));
    EXPECT_EQ(term.row(4), "  Nombre: " + GetParam().echo);
    EXPECT_EQ(term.row(6), "  " + GetParam().bytes);
    finishProbe();
}

// The prompt ends at column 10, so a typed Ana fills 11 to 13 and a Tab goes from 14 to the stop
// at 17, three blanks. A Backspace over it returns to 14. Literals are split where a letter such
// as a follows a hex escape, because the escape would take it in as one more hex digit.
INSTANTIATE_TEST_SUITE_P(Console, TypedWordTest,
                         ::testing::Values(TypedWord{"accented",
                                                     "Pe\xC3\xB1"
                                                     "a",
                                                     "Pe\xC3\xB1"
                                                     "a",
                                                     "50 65 F1 61"},
                                           TypedWord{"euro sign, in Windows-1252's own range",
                                                     "\xE2\x82\xAC"
                                                     "uro",
                                                     "\xE2\x82\xAC"
                                                     "uro",
                                                     "80 75 72 6F"},
                                           TypedWord{"a character Windows-1252 lacks",
                                                     "\xCE\xA9mega", "?mega", "3F 6D 65 67 61"},
                                           TypedWord{"second word left unread", "Ana Luz",
                                                     "Ana Luz", "41 6E 61"},
                                           TypedWord{"Backspace (DEL) edits",
                                                     "Pex\x7F\xC3\xB1"
                                                     "a",
                                                     "Pe\xC3\xB1"
                                                     "a",
                                                     "50 65 F1 61"},
                                           TypedWord{"Backspace removes a whole accented character",
                                                     "Pe\xC3\xB1x\x7F\x7F\xC3\xB1"
                                                     "a",
                                                     "Pe\xC3\xB1"
                                                     "a",
                                                     "50 65 F1 61"},
                                           TypedWord{"Ctrl-H edits too", "ab\bc", "ac", "61 63"},
                                           TypedWord{"Backspace on an empty line leaves the prompt",
                                                     "\x7F\x7FHola", "Hola", "48 6F 6C 61"},
                                           TypedWord{"Tab ends the word, echoed to the next stop",
                                                     "Ana\tLuz", "Ana   Luz", "41 6E 61"},
                                           TypedWord{"Backspace over a Tab goes back to its start",
                                                     "Ana\t\x7FLuz", "AnaLuz", "41 6E 61 4C 75 7A"},
                                           TypedWord{"a Latin-1 byte under UTF-8 is one '?'",
                                                     "Pe\xF1"
                                                     "a",
                                                     "Pe?a", "50 65 3F 61"}));

struct Key {
    const char* what;
    std::string keys;                                          // as the terminal sends them
    std::string code;                                          // as the probe prints getch's answer
    // When this is set, keys is ignored and the harness chooses the bytes to send.
    std::optional<harness::SpecialKey> special = std::nullopt; // sent instead of keys
};

void PrintTo(const Key& key, std::ostream* out) {
    *out << key.what;
}

class KeyTest : public ConsoleTest, public ::testing::WithParamInterface<Key> {};

TEST_P(KeyTest, GetchAnswersOneCodeAndEchoesNothing) {
    startProbe("keys");
    ASSERT_TRUE(term.waitForText("ready"));
    if (GetParam().special) {
        term.sendSpecialKey(*GetParam().special);
    } else {
        term.sendKeys(GetParam().keys);
    }
    // The closing bracket ends the first code printed. Row 2 is then compared whole, so an echoed
    // character or a second code already on it would fail the test.
    ASSERT_TRUE(term.waitForText("]"));
    EXPECT_EQ(term.row(2), GetParam().code);
    // The keys scenario loops until getch answers end of input, which the signal brings about; any
    // key would only be printed.
    term.signal(SIGTERM);
    EXPECT_TRUE(term.waitForExit().has_value());
}

// Codes are those of Windows-1252: the n with tilde is 0xF1, 241, and the euro sign 0x80, 128. A
// character outside it answers 63, a question mark, while a byte that is not valid UTF-8 answers
// nothing, unlike in a typed word, where it becomes a question mark.
INSTANTIATE_TEST_SUITE_P(
    Console, KeyTest,
    ::testing::Values(Key{"a letter", "a", "[97]"}, Key{"Enter", "\r", "[10]"},
                      Key{"Backspace", "\x7F", "[8]"}, Key{"n with tilde", "\xC3\xB1", "[241]"},
                      Key{"euro sign", "\xE2\x82\xAC", "[128]"},
                      Key{"omega, not in Windows-1252", "\xCE\xA9", "[63]"},
                      Key{"a Latin-1 byte under UTF-8 is no key; the next one is read",
                          "\xF1"
                          "a",
                          "[97]"},
                      Key{"Escape alone", "\x1b", "[27]"},
                      Key{"Ctrl-L repaints and is no key; the next one is read",
                          "\x0c"
                          "a",
                          "[97]"},
                      Key{"up arrow", "", "[special]", harness::SpecialKey::up},
                      Key{"up arrow of a terminal ignoring keypad mode", "\x1b[A", "[special]"},
                      Key{"page down", "", "[special]", harness::SpecialKey::pageDown},
                      Key{"F1", "", "[special]", harness::SpecialKey::f1}));

// Bytes that came with an Esc and began no key with it are keys at once, each in turn: none
// waits in curses for a key typed after them.
TEST_F(ConsoleTest, KeysThatCameWithAnEscAreAnsweredWithoutAnotherKey) {
    startProbe("keys");
    ASSERT_TRUE(term.waitForText("ready"));
    term.sendKeys("\x1b"
                  "xy");
    // These are the codes of Esc, x and y. Nothing more is sent, so a byte held back until another
    // key came would never be printed and the wait would fail.
    EXPECT_TRUE(term.waitForText("[27][120][121]")) << term.screenDump();
    term.signal(SIGTERM);
    EXPECT_TRUE(term.waitForExit().has_value());
}

class EndSignalTest : public ConsoleTest, public ::testing::WithParamInterface<int> {};

TEST_P(EndSignalTest, EndsInputAndTheRunThenGivesTheTerminalBack) {
    startProbe("keys");
    ASSERT_TRUE(term.waitForText("ready"));
    // Taken before the signal, so that the bytes searched below are only those sent in answer to
    // it.
    const std::size_t beforeSignal = term.mark();
    term.signal(GetParam());
    const auto end = term.waitForExit();
    ASSERT_TRUE(end.has_value()) << "the probe did not end";
    // A zero here means the probe returned from main by itself: the signal became end of input
    // rather than killing the process.
    EXPECT_EQ(end->exitCode, 0) << "killed by signal " << end->signal;
    const std::string tail = term.bytesSince(beforeSignal);
    const auto endText = tail.find("END");
    ASSERT_NE(endText, std::string::npos) << "getch did not answer end of input";
    // The sequence leaves the alternate screen. Searching from END onwards checks the order too:
    // the last output has to be sent before the terminal is given back, or it would land on the
    // user's own screen.
    EXPECT_NE(tail.find("\x1b[?1049l", endText), std::string::npos);
    EXPECT_FALSE(term.onAlternateScreen());
    EXPECT_TRUE(term.cursorVisible());
    EXPECT_TRUE(term.echoesAndEditsLines());
    // Back on the main screen, nothing the probe drew may be left behind.
    EXPECT_EQ(term.screenText().find("ready"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Console, EndSignalTest, ::testing::Values(SIGTERM, SIGHUP, SIGINT),
                         [](const ::testing::TestParamInfo<int>& param) {
                             // Gives TERM, HUP and INT, since GoogleTest accepts only letters,
                             // digits and underscores in a name. The function answers null for a
                             // number that is no signal, which a std::string cannot be built from,
                             // so only real signals may be listed.
                             return std::string(sigabbrev_np(param.param));
                         });

TEST_F(ConsoleTest, AClosedTerminalEndsTheRunNormally) {
    startProbe("keys");
    ASSERT_TRUE(term.waitForText("ready"));
    term.closeTerminal();
    const auto end = term.waitForExit();
    ASSERT_TRUE(end.has_value()) << "the probe did not end";
    EXPECT_EQ(end->exitCode, 0) << "killed by signal " << end->signal;
}

// Started from a script that ignores the hang-up, the probe gets no signal when the terminal
// closes, only failing reads: input must end all the same, without spinning.
TEST_F(ConsoleTest, AClosedTerminalEndsInputEvenWithoutAHangUpSignal) {
    // An ignored signal stays ignored in the programs a shell starts. A background command in a
    // script gets /dev/null as its input, so the terminal is kept as descriptor 3 and handed back
    // to the probe. The probe's path is the argument after the script, hence $0. Its process id
    // and exit status go to files, because the process the test waits for is the shell.
    term.start("/bin/sh",
               {"-c",
                "trap '' HUP; exec 3<&0; \"$0\" keys <&3 3<&- & echo $! > pid; wait $!; "
                "echo $? > status",
                CONSOLE_PROBE},
               workDir());
    ASSERT_TRUE(term.waitForText("ready"));
    term.closeTerminal();
    const auto end = term.waitForExit();
    // A probe still running would outlive the test, and the shell waits for it. It has to be
    // killed before the assertion below, which leaves the test when it fails.
    if (!end) {
        kill(std::stoi(readFile("pid")), SIGKILL);
    }
    ASSERT_TRUE(end.has_value()) << "the probe still runs on a closed terminal";
    EXPECT_EQ(readFile("status"), "0\n");
}

struct TerminalSize {
    int columns;
    int rows;
    bool refused;
};

void PrintTo(const TerminalSize& size, std::ostream* out) {
    *out << size.columns << "x" << size.rows;
}

class TerminalSizeTest : public ConsoleTest, public ::testing::WithParamInterface<TerminalSize> {};

// A terminal of its own is made here because the size is given at construction, so the fixture's
// term and finishProbe, which works on term, are not used.
TEST_P(TerminalSizeTest, BelowEightyByTwentyFourIsRefusedInOneLine) {
    const TerminalSize size = GetParam();
    CTerminal small(size.columns, size.rows);
    small.start(CONSOLE_PROBE, {"colours"}, workDir());
    if (!size.refused) {
        ASSERT_TRUE(small.waitForText("0  1")) << small.screenDump();
        // Two keys at once: the first answers the scenario's getch, the second the one in main.
        small.sendKeys("  ");
        const auto end = small.waitForExit();
        ASSERT_TRUE(end.has_value());
        EXPECT_EQ(end->exitCode, 0);
        return;
    }
    const auto end = small.waitForExit();
    ASSERT_TRUE(end.has_value());
    // The probe returns 1 when the session does not open; 2 would mean the scenario was not found.
    EXPECT_EQ(end->exitCode, 1);
    // Read from the bytes: on a narrow terminal the line wraps.
    const std::string said = small.bytesSince(0);
    const std::string has = std::to_string(size.columns) + "x" + std::to_string(size.rows);
    // The refusal has to give both the size needed and the size found, as 80x24 and 79x25.
    EXPECT_NE(said.find("80x24"), std::string::npos) << said;
    EXPECT_NE(said.find(has), std::string::npos) << said;
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    EXPECT_EQ(said.back(), '\n');
    EXPECT_EQ(said.find('\x1b'), std::string::npos) << "the terminal was touched before refusing";
}

// One column short and one row short are tried apart, so each limit is checked without the other's
// help; the smallest size accepted is exactly 80x24.
INSTANTIATE_TEST_SUITE_P(Console, TerminalSizeTest,
                         ::testing::Values(TerminalSize{60, 20, true}, TerminalSize{79, 25, true},
                                           TerminalSize{80, 23, true},
                                           TerminalSize{80, 24, false}));

struct Script {
    const char* what;
    std::string input;
    std::string output;
};

void PrintTo(const Script& script, std::ostream* out) {
    *out << script.what;
}

class PlainModeTest : public ConsoleTest, public ::testing::WithParamInterface<Script> {};

// Through pipes there is no screen: positioning and colours write nothing, and keys and lines
// come from standard input in order until end of file.
TEST_P(PlainModeTest, RunsFromAScript) {
    SCOPED_TRACE(GetParam().what);
    const harness::PipedRun run =
        harness::runPiped(CONSOLE_PROBE, {"script"}, GetParam().input, workDir());
    ASSERT_TRUE(run.end.has_value()) << "the probe did not end";
    EXPECT_EQ(run.end->exitCode, 0);
    EXPECT_EQ(run.output, GetParam().output);
    EXPECT_EQ(run.errors, "");
}

// Every output starts with [7], the cprintf text, with no trace of the positioning before it. In
// the first case the newline ends the word and is not answered as a key, so the codes that follow
// are 97 and 241 only. With no input the word is empty and the key loop ends at once.
INSTANTIATE_TEST_SUITE_P(
    Console, PlainModeTest,
    ::testing::Values(
        Script{"a word, then keys",
               "Pe\xC3\xB1"
               "a\na\xC3\xB1",
               "[7]Ni\xC3\xB1os\nword: 50 65 F1 61\n[97][241]END\n"},
        Script{"nothing at all", "", "[7]Ni\xC3\xB1os\nword: \nEND\n"},
        Script{"control characters typed in a word are dropped", "A\x1b\x07na\r\n",
               "[7]Ni\xC3\xB1os\nword: 41 6E 61\nEND\n"},
        Script{"Backspace edits a word",
               "Pex\x7F"
               "a\n",
               "[7]Ni\xC3\xB1os\nword: 50 65 61\nEND\n"},
        Script{"a Latin-1 byte under UTF-8 is one '?' and the next letter stays",
               "Pe\xF1"
               "a\n",
               "[7]Ni\xC3\xB1os\nword: 50 65 3F 61\nEND\n"},
        Script{"a line of a lone ESC is Esc", " \x1b\n", "[7]Ni\xC3\xB1os\nword: 1B\nEND\n"},
        Script{"an arrow's bytes are one key, an ESC alone is Esc", "w\n\x1b[Aa\x1bOB\x1b[1;5C\x1b",
               "[7]Ni\xC3\xB1os\nword: 77\n[special][97][special][special][27]END\n"}));

// Nothing the desk writes in plain mode can drive the terminal it may still be shown on: every
// control character but line end and tab is a '?'. Windows-1252's 0x9B is a quotation mark,
// not the C1 control of Latin-1.
TEST_F(ConsoleTest, PlainOutputShowsControlCharactersAsQuestionMarks) {
    // The empty input also ends the probe, as its last getch finds end of file.
    const harness::PipedRun run = harness::runPiped(CONSOLE_PROBE, {"controls"}, "", workDir());
    ASSERT_TRUE(run.end.has_value()) << "the probe did not end";
    EXPECT_EQ(run.end->exitCode, 0);
    // Only the control byte is replaced: without its ESC, the [2J that would have erased the
    // screen is plain text. The byte 0x9B comes out as the three UTF-8 bytes of a closing angle
    // quotation mark.
    EXPECT_EQ(run.output, "a?[2Jb?c?d?e\tf\xE2\x80\xBAg\n?]0;X?");
}

// Drawing the same screen again, as every menu loop does, must cost next to nothing on the wire.
TEST_F(ConsoleTest, RedrawingAnUnchangedScreenSendsNextToNothing) {
    startProbe("redraw");
    ASSERT_TRUE(term.waitForText("counter 0"));
    // A mark counts the bytes received so far, so taken here it is also the cost of the first
    // drawing.
    const std::size_t firstDraw = term.mark();

    std::size_t from = term.mark();
    term.sendKeys("x");
    ASSERT_TRUE(term.waitForText("counter 1"));
    // Signed, because the difference taken below may be negative and would wrap round to a huge
    // number in an unsigned type.
    const auto counterAlone = static_cast<long>(term.bytesSince(from).size());

    from = term.mark();
    term.sendKeys("r");
    ASSERT_TRUE(term.waitForText("counter 2"));
    const auto redrawn = static_cast<long>(term.bytesSince(from).size());

    std::cout << "first draw: " << firstDraw << " bytes; a changed counter: " << counterAlone
              << " bytes; the same with the whole screen drawn again: " << redrawn << " bytes\n";
    // Both keys change the counter by one digit, so the difference is what drawing the unchanged
    // rows again costs. The limit is below the 47 characters of one row's cprintf text, so even a
    // single row sent again would break it.
    EXPECT_LT(redrawn - counterAlone, 32);
    term.signal(SIGTERM);
    EXPECT_TRUE(term.waitForExit().has_value());
}

// A screen made ahead goes out with the next one shown, never before it; dropped, what follows
// is painted whole and nothing of it is seen.
struct AheadOutcome {
    // The row comes before the column here, the reverse of gotoxy and term.text: the probe's
    // gotoxy(10, 5) is written as 5, 10.
    const char* name;
    const char* key;
    const char* shown;
    int row;
    int column;
};

void PrintTo(const AheadOutcome& outcome, std::ostream* out) {
    *out << outcome.name;
}

class ScreenAheadTest : public ConsoleTest, public ::testing::WithParamInterface<AheadOutcome> {};

TEST_P(ScreenAheadTest, GoesOutOnlyWithTheNextScreen) {
    const AheadOutcome& outcome = GetParam();
    startProbe("ahead");
    ASSERT_TRUE(term.waitForText("before"));
    term.sendKeys(" ");
    // There is no text to wait for, since the point is that nothing appears. The space lets the
    // probe prepare its screen and then block on a read of its own; a pause in the output stands
    // in for the missing text.
    ASSERT_TRUE(term.waitForQuiet(std::chrono::milliseconds(100)));
    EXPECT_EQ(term.row(1), "before");
    EXPECT_EQ(term.screenText().find("made"), std::string::npos);

    const std::size_t from = term.mark();
    term.sendKeys(outcome.key);
    ASSERT_TRUE(term.waitForText(outcome.shown));
    // A dropped screen's bytes never go out, not even to be painted over.
    const std::string sent = term.bytesSince(from);
    // First and last find agree only if the word was sent once. The text "not made" contains it as
    // well, so in the dropped case a leaked screen would add a second one.
    EXPECT_EQ(sent.find("made"), sent.rfind("made"));
    EXPECT_EQ(term.text(outcome.column, outcome.row, static_cast<int>(strlen(outcome.shown))),
              outcome.shown);
    // Both ways the probe clears the screen before drawing, so the word "before" must be gone.
    EXPECT_EQ(term.row(1), "");
    // A fatal assertion inside a helper leaves only the helper; the macro makes the failure end
    // this test too.
    ASSERT_NO_FATAL_FAILURE(finishProbe());
}

INSTANTIATE_TEST_SUITE_P(Ahead, ScreenAheadTest,
                         ::testing::Values(AheadOutcome{"Kept", "k", "made", 5, 10},
                                           AheadOutcome{"Dropped", "d", "not made", 3, 1}),
                         [](const ::testing::TestParamInfo<AheadOutcome>& param) {
                             return std::string(param.param.name);
                         });

} // namespace
