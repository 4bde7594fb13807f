// The sale and cancellation dialogues on the real desk: every prompt, message and confirmation
// where the clerk sees it, what bad answers do, the quotas, and the bus file right after each
// answer (the desk saves a change before it redraws the route screen).

#include "desk_test_fixture.h"

#include <array>
#include <ostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

using namespace bus;

namespace {

using harness::ansiOf;
using harness::BusFileSeat;
using harness::busFileText;
using harness::CellPosition;
using harness::columnsOf;
using harness::keyName;
using harness::PaletteColour;
using harness::seatCell;
using enum harness::PaletteColour;
// For the tables outside the fixture that name its prompts.
using Desk = harness::DeskTest;

// Line n of a text, counted from 1, without its line end.
std::string lineOf(const std::string& text, int lineNumber) {
    std::size_t begin = 0;
    for (int line = 1; line < lineNumber && begin != std::string::npos; ++line) {
        begin = text.find('\n', begin);
        begin = begin == std::string::npos ? begin : begin + 1;
    }
    if (begin == std::string::npos) {
        return "";
    }
    return text.substr(begin, text.find('\n', begin) - begin);
}

// Seat s is line 5 + s of its bus file, after the five counters.
std::string seatLine(const std::string& busFile, int seat) {
    return lineOf(busFile, 5 + seat);
}

class TicketDeskTest : public harness::DeskTest {
protected:
    // Waits for the sale's question for a seat, on row 20 below a blank row.
    void waitForSaleQuestion(int seat) {
        const std::string question = "Vender boleto " + std::to_string(seat) + " (s/n)";
        ASSERT_TRUE(term.waitUntil([&] { return leftOfMap(20) == question; }))
            << "no question '" << question << "'";
    }

    // Answers a dialogue's last question or message and waits for the route screen.
    void answer(const std::string& key) {
        term.sendKeys(key);
        ASSERT_NO_FATAL_FAILURE(waitForRouteScreen());
    }

    // After a refusal the message stands on row 3, or on row 12 after the type menu, with no
    // line end: the dialogue waits right after it.
    void expectRefusal(int row, const std::string& message) {
        ASSERT_TRUE(term.waitUntil([&] { return leftOfMap(row) == message; }))
            << "no '" << message << "' on row " << row;
        expectCursorAt(static_cast<int>(columnsOf(message)) + 1, row);
    }

    // The seat map's counter cell at column, row.
    void expectCounter(int column, int row, const std::string& counter) {
        EXPECT_TRUE(term.waitUntil([&] { return showsAt(column, row, counter); }))
            << "no counter '" << counter << "'; found '"
            << term.text(column, row, static_cast<int>(counter.size())) << "'";
    }
    // A seat cell and its colour.
    void expectSeatCell(int seat, const std::string& text, PaletteColour colour) {
        const CellPosition at = seatCell(seat);
        EXPECT_TRUE(term.waitUntil([&] { return showsAt(at.column, at.row, text); }))
            << "seat " << seat << " shows '" << term.text(at.column, at.row, 4) << "'";
        EXPECT_EQ(term.background(at.column, at.row), ansiOf(colour)) << "seat " << seat;
    }
};

TEST_F(TicketDeskTest, StudentSaleOfSeatTwoOnBusOneFromPromptToBusFile) {
    writeEmptyBusFiles();
    ASSERT_NO_FATAL_FAILURE(openDesk());
    ASSERT_NO_FATAL_FAILURE(enterRoute(1));

    term.sendKeys("1");
    ASSERT_TRUE(term.waitForText(texts::seatPrompt));
    // The sale draws the seat map first, the prompt over its top-left corner.
    EXPECT_EQ(leftOfMap(1), texts::seatPrompt);
    expectSeatCell(20, "20 x", blue);
    term.sendLine("2");
    ASSERT_TRUE(term.waitForText(texts::namePrompt));
    term.sendLine("Ana");
    ASSERT_TRUE(term.waitUntil([&] { return leftOfMap(11) == harness::lastTicketType; }));
    const std::vector<std::string> typeMenu{
        "2",          texts::namePrompt, "Ana",         "",          "seleccione tipo de boleto",
        "1 : Adulto", "2 : Estudiante",  "3 : Maestro", "4 : Ninio", harness::lastTicketType,
    };
    for (std::size_t index = 0; index < typeMenu.size(); ++index) {
        EXPECT_EQ(leftOfMap(2 + static_cast<int>(index)), typeMenu[index]) << "row " << 2 + index;
    }

    term.sendKeys("2");
    ASSERT_NO_FATAL_FAILURE(waitForSaleQuestion(2));
    const std::vector<std::string> confirmation{
        "",
        "Esta seguro de vender",
        "El boleto numero... 2",
        "A nombre de........ Ana",
        "Al precio de....... 127.5",
        "Del tipo........... ESTUDIANTE",
        "Con destino a...... Merida",
        // Two line ends before the question.
        "",
        "Vender boleto 2 (s/n)",
    };
    for (std::size_t index = 0; index < confirmation.size(); ++index) {
        EXPECT_EQ(leftOfMap(12 + static_cast<int>(index)), confirmation[index])
            << "row " << 12 + index;
    }
    expectCursorAt(22, 20);

    ASSERT_NO_FATAL_FAILURE(answer("s"));
    expectSeatCell(2, "2 E", cyan);
    expectSeatCell(3, "3 x", blue);
    expectCounter(65, 2, "Estudiante = 1");
    expectCounter(65, 4, "TOTAL = 1");
    const std::string saved = busFile(1);
    EXPECT_EQ(lineOf(saved, 2), "E= 1");
    EXPECT_EQ(seatLine(saved, 2), "2 E 127.5 1 Ana");
    EXPECT_EQ(saved, busFileText(20, {{2, 'E', "127.5", 1, "Ana"}}));

    ASSERT_NO_FATAL_FAILURE(leaveDesk());
    EXPECT_EQ(busFile(1), saved);
}

TEST_F(TicketDeskTest, EachTypeKeySellsAtItsPriceOnBusOne) {
    // Bus 1's base price is 150.
    struct TypeRow {
        char key;
        const char* word;
        char letter;
        const char* price;
        PaletteColour colour;
    };
    constexpr std::array<TypeRow, 5> types{{
        {'1', "ADULTO", 'A', "150", green},
        {'2', "ESTUDIANTE", 'E', "127.5", cyan},
        {'3', "MAESTRO", 'M', "112.5", red},
        {'4', "INFANTE", 'N', "75", magenta},
        {'5', "INSEN", 'I', "45", brown},
    }};
    writeEmptyBusFiles();
    ASSERT_NO_FATAL_FAILURE(openDesk());
    ASSERT_NO_FATAL_FAILURE(enterRoute(1));

    std::vector<BusFileSeat> sold;
    for (const TypeRow& type : types) {
        SCOPED_TRACE(std::string("key ") + type.key);
        const int seat = static_cast<int>(sold.size()) + 1;
        const std::string name = std::string("Pasajero") + type.key;
        ASSERT_NO_FATAL_FAILURE(chooseTicket(seat, name, std::string(1, type.key)));
        ASSERT_NO_FATAL_FAILURE(waitForSaleQuestion(seat));
        EXPECT_EQ(leftOfMap(16), std::string("Al precio de....... ") + type.price);
        EXPECT_EQ(leftOfMap(17), std::string("Del tipo........... ") + type.word);
        ASSERT_NO_FATAL_FAILURE(answer("s"));
        sold.push_back({seat, type.letter, type.price, 1, name});
        expectSeatCell(seat, std::to_string(seat) + " " + type.letter, type.colour);
        EXPECT_EQ(seatLine(busFile(1), seat),
                  std::to_string(seat) + " " + type.letter + " " + type.price + " 1 " + name);
    }
    expectCounter(65, 4, "TOTAL = 5");
    EXPECT_EQ(busFile(1), busFileText(20, sold));
}

TEST_F(TicketDeskTest, SeatsThatCannotBeSoldOrCancelledAreRefused) {
    // Seat 4 is sold; seat 3 is held, as a line that could not be read is kept.
    const std::string bus = busFileText(20, {{3, '?', "0", 2, "?"}, {4, 'A', "150", 1, "Bob"}});
    struct Refusal {
        char dialogueKey; // '1' sells, '2' cancels
        const char* typed;
        const char* message;
    };
    // Each answer is read fresh: what a case left in the input would spoil the next case.
    const std::vector<Refusal> refusals{
        {'1', "0", texts::noSuchSeat},   // below the first seat
        {'1', "-1", texts::noSuchSeat},  // negative
        {'1', "21", texts::noSuchSeat},  // one past bus 1's 20 seats
        {'1', "abc", texts::noSuchSeat}, // not a number
        {'1', "3x", texts::noSuchSeat},  // digits then more
        {'1', "4", texts::seatTaken},    {'1', "3", texts::seatNotForSale},
        {'2', "0", texts::noSuchSeat},   {'2', "-1", texts::noSuchSeat},
        {'2', "21", texts::noSuchSeat},  {'2', "abc", texts::noSuchSeat},
        {'2', "3x", texts::noSuchSeat},  {'2', "5", texts::seatAlreadyFree}, // a free seat
    };
    writeEmptyBusFiles();
    writeFile("bux1.txt", bus);
    ASSERT_NO_FATAL_FAILURE(openDesk());
    ASSERT_NO_FATAL_FAILURE(enterRoute(1));

    for (const Refusal& refusal : refusals) {
        SCOPED_TRACE(std::string(refusal.dialogueKey == '1' ? "sale" : "cancellation") + " of '" +
                     refusal.typed + "'");
        term.sendKeys(std::string(1, refusal.dialogueKey));
        ASSERT_TRUE(term.waitForText(texts::seatPrompt));
        term.sendLine(refusal.typed);
        ASSERT_NO_FATAL_FAILURE(expectRefusal(3, refusal.message));
        ASSERT_NO_FATAL_FAILURE(answer(" "));
        EXPECT_EQ(busFile(1), bus);
    }

    // A held seat is freed only by a cancellation, which asks.
    term.sendKeys("2");
    ASSERT_TRUE(term.waitForText(texts::seatPrompt));
    term.sendLine("3");
    ASSERT_TRUE(term.waitForText("Cancelar boleto 3 (s/n)"));
    ASSERT_NO_FATAL_FAILURE(answer("n"));
    EXPECT_EQ(busFile(1), bus);

    // A clean sale still goes through after all of them.
    ASSERT_NO_FATAL_FAILURE(sellSeat(5, "Ana", '1'));
    EXPECT_EQ(seatLine(busFile(1), 5), "5 A 150 1 Ana");
}

TEST_F(TicketDeskTest, BusFourRefusesEveryDiscountWithItsOwnMessageAndSellsAnAdult) {
    // Every quota of bus 4 is 0.
    struct Discount {
        const char* key;
        const char* message;
        int counterColumn;
        int counterRow;
        const char* counter;
    };
    const std::vector<Discount> discounts{
        {"2", "promocion estudiante llena", 65, 2, "Estudiante = 0"},
        {"3", "promocion maestro llena", 52, 2, "Maestro = 0"},
        {"4", "promocion ni\xC3\xB1o llena", 52, 4, "Ninio = 0"},
        {"5", "promocion insen llena", 40, 4, "Insen = 0"},
    };
    writeEmptyBusFiles();
    const std::string bus = busFile(4);
    ASSERT_NO_FATAL_FAILURE(openDesk());
    ASSERT_NO_FATAL_FAILURE(enterRoute(4));

    for (const Discount& discount : discounts) {
        SCOPED_TRACE(std::string("key ") + discount.key);
        ASSERT_NO_FATAL_FAILURE(chooseTicket(1, "Ana", discount.key));
        ASSERT_NO_FATAL_FAILURE(expectRefusal(12, discount.message));
        ASSERT_NO_FATAL_FAILURE(answer(" "));
        expectCounter(discount.counterColumn, discount.counterRow, discount.counter);
        expectSeatCell(1, "1 x", blue);
        EXPECT_EQ(busFile(4), bus);
    }

    ASSERT_NO_FATAL_FAILURE(sellSeat(1, "Ana", '1'));
    EXPECT_EQ(busFile(4), busFileText(5, {{1, 'A', "3000", 1, "Ana"}}));
}

TEST_F(TicketDeskTest, BusTwoRefusesAFourthStudentAndStillSellsAnAdult) {
    writeEmptyBusFiles();
    ASSERT_NO_FATAL_FAILURE(openDesk());
    ASSERT_NO_FATAL_FAILURE(enterRoute(2));
    // Bus 2's student quota is 3, at 300 less 15%.
    const std::vector<BusFileSeat> students{
        {1, 'E', "255", 1, "Ana"}, {2, 'E', "255", 1, "Eva"}, {3, 'E', "255", 1, "Ivo"}};
    for (const BusFileSeat& student : students) {
        ASSERT_NO_FATAL_FAILURE(sellSeat(student.number, student.name, '2'));
    }
    EXPECT_EQ(busFile(2), busFileText(15, students));

    ASSERT_NO_FATAL_FAILURE(chooseTicket(4, "Oto", "2"));
    ASSERT_NO_FATAL_FAILURE(expectRefusal(12, "promocion estudiante llena"));
    ASSERT_NO_FATAL_FAILURE(answer(" "));
    expectCounter(65, 2, "Estudiante = 3");
    EXPECT_EQ(busFile(2), busFileText(15, students));

    ASSERT_NO_FATAL_FAILURE(sellSeat(4, "Oto", '1'));
    std::vector<BusFileSeat> sold = students;
    sold.push_back({4, 'A', "300", 1, "Oto"});
    EXPECT_EQ(busFile(2), busFileText(15, sold));
    expectCounter(40, 2, "Adulto = 1");
    expectCounter(65, 4, "TOTAL = 4");
}

TEST_F(TicketDeskTest, OnlyLowerCaseSAtTheQuestionSells) {
    writeEmptyBusFiles();
    const std::string bus = busFile(1);
    ASSERT_NO_FATAL_FAILURE(openDesk());
    ASSERT_NO_FATAL_FAILURE(enterRoute(1));

    // Every other answer is a no: upper-case S, n, Enter.
    for (const char* key : {"n", "S", "\r"}) {
        SCOPED_TRACE("answer " + keyName(key));
        ASSERT_NO_FATAL_FAILURE(chooseTicket(2, "Ana", "2"));
        ASSERT_NO_FATAL_FAILURE(waitForSaleQuestion(2));
        ASSERT_NO_FATAL_FAILURE(answer(key));
        expectSeatCell(2, "2 x", blue);
        expectCounter(65, 2, "Estudiante = 0");
        EXPECT_EQ(busFile(1), bus);
    }

    // The declined sales left no count behind.
    ASSERT_NO_FATAL_FAILURE(sellSeat(2, "Ana", '2'));
    EXPECT_EQ(busFile(1), busFileText(20, {{2, 'E', "127.5", 1, "Ana"}}));
    expectCounter(65, 2, "Estudiante = 1");
}

TEST_F(TicketDeskTest, KeysNoTypeHasAreIgnoredAtTheTypeMenuUntilATypeKey) {
    writeEmptyBusFiles();
    ASSERT_NO_FATAL_FAILURE(openDesk());
    ASSERT_NO_FATAL_FAILURE(enterRoute(1));

    // Keys next to the five types, a letter, Enter, Backspace and an arrow: had any of them
    // ended the sale, the '2' after them would open the cancellation instead.
    ASSERT_NO_FATAL_FAILURE(chooseTicket(2, "Ana", "0"));
    for (const char* key : {"6", "a", "\r", "\x7F"}) {
        term.sendKeys(key);
    }
    term.sendSpecialKey(harness::SpecialKey::up);
    term.sendKeys("2");
    ASSERT_NO_FATAL_FAILURE(waitForSaleQuestion(2));
    // The ignored keys wrote nothing: the menu and the confirmation stand where they always do.
    EXPECT_EQ(leftOfMap(11), harness::lastTicketType);
    EXPECT_EQ(leftOfMap(16), "Al precio de....... 127.5");
    EXPECT_EQ(leftOfMap(17), "Del tipo........... ESTUDIANTE");

    ASSERT_NO_FATAL_FAILURE(answer("s"));
    EXPECT_EQ(busFile(1), busFileText(20, {{2, 'E', "127.5", 1, "Ana"}}));
}

TEST_F(TicketDeskTest, EnterAloneAtTheSeatPromptIsSkippedAsAtTheNamePrompt) {
    // Seat 4 is sold, for the cancellation to ask about it.
    const std::string bus = busFileText(20, {{4, 'A', "150", 1, "Bob"}});
    writeEmptyBusFiles();
    writeFile("bux1.txt", bus);
    ASSERT_NO_FATAL_FAILURE(openDesk());
    ASSERT_NO_FATAL_FAILURE(enterRoute(1));

    struct Dialogue {
        const char* name;
        const char* key;
        const char* seat;
        std::string next; // what the seat, once typed, brings
    };
    const std::vector<Dialogue> dialogues{
        {"sale", "1", "2", texts::namePrompt},
        {"cancellation", "2", "4", "Cancelar boleto 4 (s/n)"},
    };
    for (const Dialogue& dialogue : dialogues) {
        SCOPED_TRACE(dialogue.name);
        term.sendKeys(dialogue.key);
        ASSERT_TRUE(term.waitForText(texts::seatPrompt));
        // Enter alone, then blanks: each goes on to the next row, as >> reads past them.
        term.sendLine("");
        term.sendLine("  ");
        term.sendLine(dialogue.seat);
        ASSERT_TRUE(term.waitForText(dialogue.next));
        EXPECT_EQ(term.screenText().find(texts::noSuchSeat), std::string::npos);
        for (const auto& [row, text] : std::vector<std::pair<int, std::string>>{
                 {1, texts::seatPrompt}, {2, ""}, {3, ""}, {4, dialogue.seat}}) {
            EXPECT_EQ(leftOfMap(row), text) << "row " << row;
        }
        ASSERT_NO_FATAL_FAILURE(answer("\x1b"));
        EXPECT_EQ(busFile(1), bus);
    }
}

TEST_F(TicketDeskTest, NamesAreOneWordOfAtMostNineteenWindows1252Characters) {
    // The n with a tilde as the terminal sends and shows it, and as the bus file stores it.
    const std::string enyeUtf8 = "\xC3\xB1";
    const std::string enye1252 = "\xF1";
    struct Name {
        std::string typed;
        std::string shown;
        std::string stored;
    };
    // Each sale's seat prompt comes after the previous name: a word left over would be read there.
    const std::vector<Name> names{
        {"Ana Maria", "Ana", "Ana"},
        {"Maximilianoalejandro23", "Maximilianoalejandr", "Maximilianoalejandr"},
        {"Pe" + enyeUtf8 + "a", "Pe" + enyeUtf8 + "a", "Pe" + enye1252 + "a"},
        // An accented letter counts as one of the 19.
        {"Casta" + enyeUtf8 + "edaolivaresgomez", "Casta" + enyeUtf8 + "edaolivaresgo",
         "Casta" + enye1252 + "edaolivaresgo"},
        {"   Luis   Perez", "Luis", "Luis"},
    };
    writeEmptyBusFiles();
    ASSERT_NO_FATAL_FAILURE(openDesk());
    ASSERT_NO_FATAL_FAILURE(enterRoute(1));

    int seat = 0;
    for (const Name& name : names) {
        SCOPED_TRACE("typed '" + name.typed + "'");
        ++seat;
        ASSERT_NO_FATAL_FAILURE(chooseTicket(seat, name.typed, "1"));
        ASSERT_NO_FATAL_FAILURE(waitForSaleQuestion(seat));
        EXPECT_EQ(leftOfMap(15), std::string("A nombre de........ ") + name.shown);
        ASSERT_NO_FATAL_FAILURE(answer("s"));
        EXPECT_EQ(seatLine(busFile(1), seat), std::to_string(seat) + " A 150 1 " + name.stored);
    }
}

TEST_F(TicketDeskTest, CancellingASoldStudentSeatAsksFreesItAndTheQuotaTakesOneMore) {
    // Bus 2's student quota of 3 is full.
    const std::vector<BusFileSeat> students{
        {1, 'E', "255", 1, "Ana"}, {2, 'E', "255", 1, "Eva"}, {3, 'E', "255", 1, "Ivo"}};
    writeEmptyBusFiles();
    writeFile("bux2.txt", busFileText(15, students));
    ASSERT_NO_FATAL_FAILURE(openDesk());
    ASSERT_NO_FATAL_FAILURE(enterRoute(2));

    const auto askToCancelSeatTwo = [&] {
        term.sendKeys("2");
        ASSERT_TRUE(term.waitForText(texts::seatPrompt));
        term.sendLine("2");
        ASSERT_TRUE(term.waitForText("Cancelar boleto 2 (s/n)"));
    };

    ASSERT_NO_FATAL_FAILURE(askToCancelSeatTwo());
    // No seat map here; one line end before the question, where the sale has two.
    std::vector<std::string> rows{
        texts::seatPrompt,
        "2",
        "",
        "Esta seguro de cancelar",
        "El boleto numero... 2",
        "A nombre de........ Eva",
        "Al precio de....... 255",
        "Del tipo........... E",
        "Con destino a...... pomuch",
        "Cancelar boleto 2 (s/n)",
    };
    // The route screen below is gone.
    rows.resize(25);
    expectRows(1, rows);
    expectCursorAt(24, 10);

    ASSERT_NO_FATAL_FAILURE(answer("n"));
    expectSeatCell(2, "2 E", cyan);
    EXPECT_EQ(busFile(2), busFileText(15, students));

    ASSERT_NO_FATAL_FAILURE(askToCancelSeatTwo());
    ASSERT_NO_FATAL_FAILURE(answer("s"));
    expectSeatCell(2, "2 x", blue);
    expectCounter(65, 2, "Estudiante = 2");
    const std::vector<BusFileSeat> left{students[0], students[2]};
    EXPECT_EQ(seatLine(busFile(2), 2), "2 x 0 0 x");
    EXPECT_EQ(busFile(2), busFileText(15, left));

    // The freed place in the quota sells again.
    ASSERT_NO_FATAL_FAILURE(sellSeat(5, "Oto", '2'));
    std::vector<BusFileSeat> sold = left;
    sold.push_back({5, 'E', "255", 1, "Oto"});
    EXPECT_EQ(busFile(2), busFileText(15, sold));
    expectCounter(65, 2, "Estudiante = 3");
}

// Where the clerk's terminal goes away in the middle of a dialogue: the keys typed to get there,
// each with what to wait for after it.
struct InputEnd {
    const char* name;
    std::vector<std::pair<std::string, std::string>> steps;
};

void PrintTo(const InputEnd& end, std::ostream* out) {
    *out << end.name;
}

class InputEndTest : public TicketDeskTest, public ::testing::WithParamInterface<InputEnd> {};

TEST_P(InputEndTest, EndsTheDialogueWithNothingChangedAndTheDeskShutsDown) {
    // Seat 4 is sold, for the cancellation to ask about it.
    const std::string bus = busFileText(20, {{4, 'A', "150", 1, "Bob"}});
    writeEmptyBusFiles();
    writeFile("bux1.txt", bus);
    ASSERT_NO_FATAL_FAILURE(openDesk());
    ASSERT_NO_FATAL_FAILURE(enterRoute(1));
    for (const auto& [keys, awaited] : GetParam().steps) {
        term.sendKeys(keys);
        ASSERT_TRUE(term.waitForText(awaited));
    }

    term.closeTerminal();
    const auto end = term.waitForExit();
    ASSERT_TRUE(end.has_value()) << "the desk did not end";
    EXPECT_EQ(end->signal, 0);
    EXPECT_EQ(end->exitCode, 0);
    EXPECT_EQ(busFile(1), bus);
}

INSTANTIATE_TEST_SUITE_P(
    AtEachPrompt, InputEndTest,
    ::testing::Values(InputEnd{"SaleSeat", {{"1", texts::seatPrompt}}},
                      InputEnd{"SaleName", {{"1", texts::seatPrompt}, {"2\r", texts::namePrompt}}},
                      InputEnd{"SaleType",
                               {{"1", texts::seatPrompt},
                                {"2\r", texts::namePrompt},
                                {"Ana\r", harness::lastTicketType}}},
                      InputEnd{"SaleQuestion",
                               {{"1", texts::seatPrompt},
                                {"2\r", texts::namePrompt},
                                {"Ana\r", harness::lastTicketType},
                                {"2", texts::answerHint}}},
                      InputEnd{"CancellationSeat", {{"2", texts::seatPrompt}}},
                      InputEnd{"CancellationQuestion",
                               {{"2", texts::seatPrompt}, {"4\r", texts::answerHint}}}),
    [](const ::testing::TestParamInfo<InputEnd>& end) { return std::string(end.param.name); });

// Where the clerk presses Esc in the middle of a dialogue: the keys typed to get there, each
// with what to wait for after it (nothing, for a key that shows nothing of its own).
struct EscapePoint {
    const char* name;
    std::vector<std::pair<std::string, std::string>> steps;
};

void PrintTo(const EscapePoint& point, std::ostream* out) {
    *out << point.name;
}

class EscapeTest : public TicketDeskTest, public ::testing::WithParamInterface<EscapePoint> {};

TEST_P(EscapeTest, LeavesTheDialogueForTheRouteScreenWithNothingChanged) {
    // Seat 4 is sold, for the cancellation to have a ticket to find.
    const std::string bus = busFileText(20, {{4, 'A', "150", 1, "Bob"}});
    writeEmptyBusFiles();
    writeFile("bux1.txt", bus);
    ASSERT_NO_FATAL_FAILURE(openDesk());
    const std::set<std::string> names = folderNames();
    const harness::FileIdentity busOne = identityOf("bux1.txt");
    ASSERT_NO_FATAL_FAILURE(enterRoute(1));
    for (const auto& [keys, awaited] : GetParam().steps) {
        term.sendKeys(keys);
        if (!awaited.empty()) {
            ASSERT_TRUE(term.waitForText(awaited));
        }
    }

    ASSERT_NO_FATAL_FAILURE(answer("\x1b"));
    EXPECT_EQ(busFile(1), bus);
    EXPECT_EQ(identityOf("bux1.txt"), busOne) << "bux1.txt was written";
    EXPECT_EQ(folderNames(), names) << "a journal or another file was made";

    // Nothing of the dialogue is left to be read as the next one's answers.
    ASSERT_NO_FATAL_FAILURE(sellSeat(5, "Eva", '1'));
    EXPECT_EQ(busFile(1), busFileText(20, {{4, 'A', "150", 1, "Bob"}, {5, 'A', "150", 1, "Eva"}}));
}

INSTANTIATE_TEST_SUITE_P(
    AtEachPrompt, EscapeTest,
    ::testing::Values(
        EscapePoint{"SaleSeat", {{"1", texts::seatPrompt}}},
        EscapePoint{"SaleSeatHalfTyped", {{"1", texts::seatPrompt}, {"1", ""}}},
        EscapePoint{"SaleSeatAfterEnterAlone", {{"1", texts::seatPrompt}, {"\r", ""}}},
        EscapePoint{"SaleName", {{"1", texts::seatPrompt}, {"2\r", texts::namePrompt}}},
        EscapePoint{"SaleNameHalfTyped",
                    {{"1", texts::seatPrompt}, {"2\r", texts::namePrompt}, {"Ana", "Ana"}}},
        EscapePoint{"SaleType",
                    {{"1", texts::seatPrompt},
                     {"2\r", texts::namePrompt},
                     {"Ana\r", harness::lastTicketType}}},
        EscapePoint{"SaleTypeAfterAWrongKey",
                    {{"1", texts::seatPrompt},
                     {"2\r", texts::namePrompt},
                     {"Ana\r", harness::lastTicketType},
                     {"9", ""}}},
        EscapePoint{"CancellationSeat", {{"2", texts::seatPrompt}}},
        EscapePoint{"CancellationSeatHalfTyped", {{"2", texts::seatPrompt}, {"4", ""}}}),
    [](const ::testing::TestParamInfo<EscapePoint>& point) {
        return std::string(point.param.name);
    });

TEST_F(TicketDeskTest, AnArrowIsNoEscapeAndTheSaleGoesOn) {
    writeEmptyBusFiles();
    ASSERT_NO_FATAL_FAILURE(openDesk());
    ASSERT_NO_FATAL_FAILURE(enterRoute(1));

    term.sendKeys("1");
    ASSERT_TRUE(term.waitForText(texts::seatPrompt));
    term.sendSpecialKey(harness::SpecialKey::left);
    term.sendLine("2");
    ASSERT_TRUE(term.waitForText(texts::namePrompt));
    term.sendSpecialKey(harness::SpecialKey::up);
    term.sendLine("Ana");
    ASSERT_TRUE(term.waitUntil([&] { return leftOfMap(11) == harness::lastTicketType; }));
    // An arrow typed at a prompt writes nothing into it.
    EXPECT_EQ(leftOfMap(2), "2");
    EXPECT_EQ(leftOfMap(4), "Ana");
    term.sendSpecialKey(harness::SpecialKey::down);
    term.sendKeys("3");
    ASSERT_NO_FATAL_FAILURE(waitForSaleQuestion(2));
    EXPECT_EQ(leftOfMap(17), "Del tipo........... MAESTRO");
    ASSERT_NO_FATAL_FAILURE(answer("s"));
    EXPECT_EQ(busFile(1), busFileText(20, {{2, 'M', "112.5", 1, "Ana"}}));
}

} // namespace
