// The four read-only views of a bus on the desk's own terminal: the seat map, the information
// panel, the sold-ticket list and the sales report, cell for cell and colour for colour. Each bus
// is set up by writing its file before the desk starts.

#include "desk_test_fixture.h"

#include <array>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

using namespace bus;

namespace {

using harness::ansiOf;
using harness::busCapacities;
using harness::BusFileSeat;
using harness::busFileText;
using harness::CellPosition;
using harness::columnsOf;
using harness::paddedTo;
using harness::PaletteColour;
using harness::seatCell;
using enum harness::PaletteColour;

class ViewsTest : public harness::DeskTest {
protected:
    // The length cells from column, row on show these colours; nullopt is the terminal's own.
    void expectColours(int column, int row, int length, std::optional<int> foreground,
                       std::optional<int> background) const {
        for (int at = column; at < column + length; ++at) {
            EXPECT_EQ(term.foreground(at, row), foreground) << "column " << at << ", row " << row;
            EXPECT_EQ(term.background(at, row), background) << "column " << at << ", row " << row;
        }
    }
};

// One counter cell above the panel.
struct CounterCell {
    int column;
    int row;
    const char* label;
    PaletteColour background;
    PaletteColour foreground;
};

// In the order they are drawn; the TOTAL cell is black on light grey.
constexpr std::array<CounterCell, 6> counterCells{{
    {40, 2, "Adulto = ", green, lightGrey},
    {65, 2, "Estudiante = ", cyan, lightGrey},
    {52, 2, "Maestro = ", red, lightGrey},
    {52, 4, "Ninio = ", magenta, lightGrey},
    {40, 4, "Insen = ", brown, lightGrey},
    {65, 4, "TOTAL = ", lightGrey, black},
}};

// The route screen of each bus with nothing sold: the seat map beside the route menu.
class EmptySeatMapTest : public ViewsTest, public ::testing::WithParamInterface<int> {};

TEST_P(EmptySeatMapTest, ShowsZeroCountersTheBluePanelAndEverySeatFree) {
    const int route = GetParam();
    const int capacity = busCapacities[route - 1];
    writeEmptyBusFiles();
    ASSERT_NO_FATAL_FAILURE(openDesk());
    ASSERT_NO_FATAL_FAILURE(enterRoute(route));

    for (const CounterCell& cell : counterCells) {
        SCOPED_TRACE(cell.label);
        const std::string text = std::string(cell.label) + "0";
        EXPECT_TRUE(showsAt(cell.column, cell.row, text));
        expectColours(cell.column, cell.row, static_cast<int>(text.size()), ansiOf(cell.foreground),
                      ansiOf(cell.background));
        // Nothing coloured runs on past the counter.
        const int after = cell.column + static_cast<int>(text.size());
        EXPECT_EQ(term.background(after, cell.row), std::nullopt);
    }

    // The panel covers columns 44 to 73 and rows 6 to 23, whatever the bus's size.
    for (const CellPosition corner :
         {CellPosition{44, 6}, CellPosition{73, 6}, CellPosition{44, 23}, CellPosition{73, 23}}) {
        EXPECT_EQ(term.background(corner.column, corner.row), ansiOf(blue))
            << "panel corner at column " << corner.column << ", row " << corner.row;
    }
    for (const CellPosition outside :
         {CellPosition{43, 6}, CellPosition{74, 6}, CellPosition{44, 5}, CellPosition{73, 24},
          CellPosition{43, 23}}) {
        EXPECT_EQ(term.background(outside.column, outside.row), std::nullopt)
            << "outside the panel at column " << outside.column << ", row " << outside.row;
    }

    for (int seat = 1; seat <= capacity; ++seat) {
        SCOPED_TRACE("seat " + std::to_string(seat));
        const CellPosition at = seatCell(seat);
        const std::string text = std::to_string(seat) + " x";
        EXPECT_TRUE(showsAt(at.column, at.row, text))
            << "found '" << term.text(at.column, at.row, 4) << "'";
        expectColours(at.column, at.row, static_cast<int>(text.size()), ansiOf(lightGrey),
                      ansiOf(blue));
    }
    // Seat 11 starts the second ten, two rows further down than the pattern of four.
    if (capacity >= 11) {
        EXPECT_TRUE(showsAt(45, 17, "11 x"));
    }
    // The slot after the last seat is bare panel.
    if (capacity < 20) {
        const CellPosition next = seatCell(capacity + 1);
        EXPECT_EQ(term.text(next.column, next.row, 4), "    ");
        EXPECT_EQ(term.background(next.column, next.row), ansiOf(blue));
    }
}

INSTANTIATE_TEST_SUITE_P(EveryBus, EmptySeatMapTest, ::testing::Values(1, 2, 3, 4, 5),
                         [](const ::testing::TestParamInfo<int>& bus) {
                             return "Bus" + std::to_string(bus.param);
                         });

TEST_F(ViewsTest, SeatMapDrawsEachSoldSeatInItsTypeColourAndTheNextOneBlueAgain) {
    // A seat of each type, each followed by a free one.
    struct SoldSeat {
        BusFileSeat seat;
        PaletteColour colour;
    };
    const std::vector<SoldSeat> sold{
        {{1, 'A', "150", 1, "Bob"}, green}, {{3, 'E', "127.5", 1, "Ana"}, cyan},
        {{6, 'M', "112.5", 1, "Eva"}, red}, {{8, 'N', "75", 1, "Ivo"}, magenta},
        {{11, 'I', "45", 1, "Ema"}, brown},
    };
    std::vector<BusFileSeat> seats;
    for (const SoldSeat& entry : sold) {
        seats.push_back(entry.seat);
    }
    writeEmptyBusFiles();
    writeFile("bux1.txt", busFileText(20, seats));
    ASSERT_NO_FATAL_FAILURE(openDesk());
    ASSERT_NO_FATAL_FAILURE(enterRoute(1));

    for (const SoldSeat& entry : sold) {
        SCOPED_TRACE("seat " + std::to_string(entry.seat.number));
        const CellPosition at = seatCell(entry.seat.number);
        const std::string text = std::to_string(entry.seat.number) + " " + entry.seat.type;
        EXPECT_TRUE(showsAt(at.column, at.row, text));
        expectColours(at.column, at.row, static_cast<int>(text.size()), ansiOf(lightGrey),
                      ansiOf(entry.colour));
        // The blank after the cell is panel again, and so is the next seat.
        EXPECT_EQ(term.background(at.column + static_cast<int>(text.size()), at.row), ansiOf(blue));
        const CellPosition next = seatCell(entry.seat.number + 1);
        EXPECT_TRUE(showsAt(next.column, next.row, std::to_string(entry.seat.number + 1) + " x"));
        EXPECT_EQ(term.background(next.column, next.row), ansiOf(blue));
    }
    // One of each type, five in all.
    for (const CounterCell& cell : counterCells) {
        const bool isTotal = cell.background == lightGrey;
        EXPECT_TRUE(showsAt(cell.column, cell.row, cell.label + std::string(isTotal ? "5" : "1")))
            << cell.label;
    }
}

// Where two tab characters leave the text that follows: each goes to the next multiple of 8
// columns.
std::string afterTwoTabs(const std::string& before, const std::string& after) {
    std::string line = before;
    std::size_t width = columnsOf(before);
    for (int tab = 0; tab < 2; ++tab) {
        const std::size_t stop = (width / 8 + 1) * 8;
        line.append(stop - width, ' ');
        width = stop;
    }
    return line + after;
}

// What bus 1's information panel depends on.
struct InfoFigures {
    int soldStudents;
    const char* totalMoney;
};

// Rows 1 to 18 of bus 1's panel: a newline comes first, so the panel starts on row 2.
std::vector<std::string> busOneInfoRows(const InfoFigures& figures) {
    const int occupied = figures.soldStudents;
    const std::string freeSeats = std::to_string(20 - occupied);
    return {
        "",
        std::string(61, '<'),
        "| Camion       : bux1",
        "| Destino      : Merida",
        "| Hora Salida  : 07:00",
        "| Costo Boleto : $150",
        "| Capacidad    : 20 asientos",
        "|" + std::string(63, 'x'),
        "|   Descuentos -  Autorizados  -  Vendidos",
        afterTwoTabs("|    Adultos     : " + freeSeats, "0"),
        afterTwoTabs("|    Estudiantes : 7", std::to_string(figures.soldStudents)),
        afterTwoTabs("|    Ni\xC3\xB1os       : 7", "0"),
        afterTwoTabs("|    Maestros    : 7", "0"),
        afterTwoTabs("|    Insen       : 7", "0"),
        std::string("|    DINERO TOTAL              ") + figures.totalMoney,
        "|    asientos ocupados         " + std::to_string(occupied),
        "|    asientos libres           " + freeSeats,
        std::string(65, '>'),
    };
}

TEST_F(ViewsTest, InformationPanelOfBusOneBeforeAndAfterAStudentTicket) {
    writeEmptyBusFiles();
    ASSERT_NO_FATAL_FAILURE(openDesk());

    const auto expectPanel = [&](const InfoFigures& figures) {
        ASSERT_TRUE(term.waitForText(texts::continuePrompt));
        expectRows(1, busOneInfoRows(figures));
        // The sold counts stand at column 33: "|    Adultos     : 20" ends at column 21.
        EXPECT_EQ(term.text(33, 10, 1), "0");
        EXPECT_EQ(term.text(33, 11, 1), std::to_string(figures.soldStudents));
        // Stream text keeps the terminal's own colours.
        expectColours(1, 2, 61, std::nullopt, std::nullopt);
        expectColours(1, 11, 33, std::nullopt, std::nullopt);
    };

    term.sendKeys("1");
    {
        SCOPED_TRACE("nothing sold");
        expectPanel({0, "0"});
    }
    term.sendKeys("s");
    ASSERT_NO_FATAL_FAILURE(waitForRouteScreen());
    ASSERT_NO_FATAL_FAILURE(sellSeat(2, "Ana", '2'));
    term.sendKeys("6");
    ASSERT_NO_FATAL_FAILURE(waitForMainMenu());
    term.sendKeys("1");
    {
        SCOPED_TRACE("one student ticket");
        expectPanel({1, "127.5"});
    }
}

TEST_F(ViewsTest, SoldTicketListOfBusFiveShowsEverySeatAndTheTotal) {
    writeEmptyBusFiles();
    writeFile("bux5.txt", busFileText(3, {{2, 'E', "8.5", 1, "Ana"}}));
    ASSERT_NO_FATAL_FAILURE(openDesk());
    ASSERT_NO_FATAL_FAILURE(enterRoute(5));
    term.sendKeys("4");

    std::vector<std::string> rows{
        std::string(38, '_'),
        "| ASIENTO - NOMBRE -  BOLETO - PRECIO        |",
        "|    1       x          x        0    |",
        "|    2       Ana          E        8.5    |",
        "|    3       x          x        0    |",
        "TOTAL                  8.5",
    };
    // Below the list the route screen is gone.
    rows.resize(25);
    expectRows(1, rows);
    expectColours(1, 4, 43, std::nullopt, std::nullopt);
    // No line end after the total: the list waits right after it.
    expectCursorAt(27, 6);

    term.sendKeys(" ");
    waitForRouteScreen();
}

// A sales report of bus 1 and the lines of its table, below the separator and the heading.
struct ReportCase {
    const char* name;
    std::vector<BusFileSeat> soldSeats;
    const char* soldAdults;
    std::array<const char*, 6> lines;
};

// Names the case in the test's output.
void PrintTo(const ReportCase& report, std::ostream* out) {
    *out << report.name;
}

class SalesReportTest : public ViewsTest, public ::testing::WithParamInterface<ReportCase> {};

TEST_P(SalesReportTest, TableBesideTheSeatMapWithItsSeparatorOverTheAdultLabel) {
    const ReportCase& report = GetParam();
    writeEmptyBusFiles();
    writeFile("bux1.txt", busFileText(20, report.soldSeats));
    ASSERT_NO_FATAL_FAILURE(openDesk());
    ASSERT_NO_FATAL_FAILURE(enterRoute(1));
    term.sendKeys("5");
    // The seat map stays from the route screen; the table comes after it, top to bottom.
    term.waitUntil([&] { return term.text(1, 9, 39) == paddedTo(report.lines.back(), 39); });

    EXPECT_EQ(term.row(1), "");
    // 48 equals signs on row 2 cover columns 40 to 48 of the adult counter; its count remains.
    EXPECT_EQ(term.text(1, 2, 49), std::string(48, '=') + report.soldAdults);
    expectColours(1, 2, 48, std::nullopt, std::nullopt);
    EXPECT_EQ(term.background(49, 2), ansiOf(green));
    // The rest of the row is the seat map's.
    EXPECT_TRUE(showsAt(52, 2, "Maestro = "));

    EXPECT_EQ(term.text(1, 3, 39), paddedTo("<Tipo >     <CanT> <Costo>   <Total>", 39));
    // Left of the seat map, each line alone on its row.
    for (std::size_t index = 0; index < report.lines.size(); ++index) {
        const int row = 4 + static_cast<int>(index);
        EXPECT_EQ(term.text(1, row, 39), paddedTo(report.lines[index], 39)) << "row " << row;
    }
    expectColours(1, 5, 39, std::nullopt, std::nullopt);

    term.sendKeys(" ");
    waitForRouteScreen();
}

INSTANTIATE_TEST_SUITE_P(
    BusOne, SalesReportTest,
    ::testing::Values(
        ReportCase{
            "OneAdultTwoStudents",
            {{1, 'A', "150", 1, "Bob"}, {2, 'E', "127.5", 1, "Ana"}, {3, 'E', "127.5", 1, "Eva"}},
            "1",
            {"|Adultos     : 1    150         150", "|Estudiantes : 2    127.5       255",
             "|Ni\xC3\xB1os       : 0    75          0", "|Maestros    : 0    112.5       0",
             "|Insen       : 0    45          0", "|DINERO TOTAL                   405"}},
        // Children come before teachers, each line with its own count.
        ReportCase{"EveryType",
                   {{1, 'A', "150", 1, "Bob"},
                    {2, 'E', "127.5", 1, "Ana"},
                    {3, 'E', "127.5", 1, "Eva"},
                    {4, 'N', "75", 1, "Lia"},
                    {5, 'N', "75", 1, "Teo"},
                    {6, 'N', "75", 1, "Ian"},
                    {7, 'M', "112.5", 1, "Ada"},
                    {8, 'I', "45", 1, "Rut"},
                    {9, 'I', "45", 1, "Gil"}},
                   "1",
                   {"|Adultos     : 1    150         150", "|Estudiantes : 2    127.5       255",
                    "|Ni\xC3\xB1os       : 3    75          225",
                    "|Maestros    : 1    112.5       112.5", "|Insen       : 2    45          90",
                    "|DINERO TOTAL                   832.5"}},
        // Nothing sold still shows every unit price.
        ReportCase{"NothingSold",
                   {},
                   "0",
                   {"|Adultos     : 0    150         0", "|Estudiantes : 0    127.5       0",
                    "|Ni\xC3\xB1os       : 0    75          0", "|Maestros    : 0    112.5       0",
                    "|Insen       : 0    45          0", "|DINERO TOTAL                   0"}}),
    [](const ::testing::TestParamInfo<ReportCase>& report) {
        return std::string(report.param.name);
    });

} // namespace
