// The desk over a route file of its own: the main menu, the summary, the seat map and the report
// follow the file, a new fare sells beside tickets sold at the old one, and a bus file with sales
// for other seats stops the desk before it serves.

#include "desk_test_fixture.h"
#include "piped_run.h"

#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

using harness::busFileText;
using harness::seatCell;

// A route's section of the file.
struct RouteLines {
    std::string busId;
    std::string destination;
    int seats;
    std::string fare = "150";
    std::string departure = "07:00";
    int quota = 2;
};

std::string routeFileText(const std::vector<RouteLines>& routes) {
    std::string text = "# rutas de la prueba\n";
    for (const RouteLines& route : routes) {
        const std::string quota = std::to_string(route.quota);
        text += "\n[" + route.busId + "]\ndestino = " + route.destination +
                "\nsalida = " + route.departure + "\ntarifa = " + route.fare +
                "\nasientos = " + std::to_string(route.seats) + "\nestudiantes = " + quota +
                "\nninos = " + quota + "\ninsen = " + quota + "\nmaestros = " + quota + "\n";
    }
    return text;
}

class RouteFileDeskTest : public harness::DeskTest {
protected:
    // The route file, as only its owner may write it, and each bus's file with every seat free.
    void writeRoutes(const std::vector<RouteLines>& routes) {
        writeFile("rutas.conf", routeFileText(routes));
        std::filesystem::permissions(pathOf("rutas.conf"), std::filesystem::perms(0644));
        for (const RouteLines& route : routes) {
            writeFile(route.busId + ".txt", busFileText(route.seats));
        }
    }

    void openDeskWithRoutes() {
        term.start(TAQUILLA_BINARY, {"--rutas", pathOf("rutas.conf").string()}, workDir(),
                   deskEnvironment);
        ASSERT_TRUE(term.waitForText(texts::startUpPrompt));
        term.sendKeys("\r");
        ASSERT_TRUE(term.waitForText(texts::mainMenuPrompt));
    }

    // From the main menu, the summary of a route and on into it.
    void enterRouteOf(int route) {
        term.sendKeys(std::to_string(route));
        ASSERT_TRUE(term.waitForText(texts::continuePrompt));
        term.sendKeys("s");
        ASSERT_NO_FATAL_FAILURE(waitForRouteScreen());
    }

    // From the main menu, with the key after the last route.
    void leaveBy(char key) {
        term.sendKeys(std::string(1, key));
        ASSERT_TRUE(term.waitForText(texts::farewell));
        term.sendKeys(" ");
        const auto end = term.waitForExit();
        ASSERT_TRUE(end.has_value());
        EXPECT_EQ(end->exitCode, 0);
    }
};

// " |            1.  Merida                 |" as the main menu shows each entry.
std::string boxLine(const std::string& entry) {
    return " |            " + entry + std::string(39 - 12 - entry.size(), ' ') + '|';
}

struct MenuCase {
    const char* name;
    std::vector<RouteLines> routes;
    int firstRow; // the box's top edge
};

void PrintTo(const MenuCase& row, std::ostream* out) {
    *out << row.name;
}

std::vector<RouteLines> numberedRoutes(int count) {
    const char* names[] = {"Uno", "Dos", "Tres", "Cuatro", "Cinco", "Seis", "Siete", "Ocho"};
    std::vector<RouteLines> routes;
    for (int index = 0; index < count; ++index) {
        routes.push_back({"ruta" + std::to_string(index + 1), names[index], 4});
    }
    return routes;
}

class RouteMenuTest : public RouteFileDeskTest, public testing::WithParamInterface<MenuCase> {};

TEST_P(RouteMenuTest, MainMenuListsTheFilesRoutesAndLeavesByTheKeyAfterThem) {
    const MenuCase& row = GetParam();
    writeRoutes(row.routes);
    ASSERT_NO_FATAL_FAILURE(openDeskWithRoutes());
    const int count = static_cast<int>(row.routes.size());
    const std::string edge = " |=======================================|";
    ASSERT_TRUE(
        term.waitUntil([&] { return term.text(20, row.firstRow + count + 2, 42) == edge; }));
    EXPECT_EQ(term.text(20, row.firstRow, 42), edge);
    for (int index = 0; index < count; ++index) {
        EXPECT_EQ(term.text(20, row.firstRow + 1 + index, 42),
                  boxLine(std::to_string(index + 1) + ".  " + row.routes[index].destination));
    }
    EXPECT_EQ(term.text(20, row.firstRow + 1 + count, 42),
              boxLine(std::to_string(count + 1) + ".  salir"));
    EXPECT_EQ(term.row(20), std::string(29, ' ') + texts::mainMenuPrompt);

    // The last route is one key, and the key after it leaves.
    ASSERT_NO_FATAL_FAILURE(enterRouteOf(count));
    term.sendKeys("6");
    ASSERT_TRUE(term.waitForText(texts::mainMenuPrompt));
    ASSERT_NO_FATAL_FAILURE(leaveBy(static_cast<char>('1' + count)));
}

INSTANTIATE_TEST_SUITE_P(RouteFile, RouteMenuTest,
                         testing::Values(MenuCase{"oneRoute", numberedRoutes(1), 10},
                                         MenuCase{"threeRoutes", numberedRoutes(3), 10},
                                         MenuCase{"eightRoutes", numberedRoutes(8), 9}),
                         [](const auto& test) { return std::string(test.param.name); });

// The summary, the seat map and the report show the file's departure, fare, seats and quotas.
TEST_F(RouteFileDeskTest, ScreensShowTheFilesValues) {
    writeRoutes({{"bux1", "M\xC3\xA9rida", 12, "99999.99", "06:30", 3}});
    ASSERT_NO_FATAL_FAILURE(openDeskWithRoutes());
    term.sendKeys("1");
    ASSERT_TRUE(term.waitForText(texts::continuePrompt));
    EXPECT_EQ(term.row(4), "| Destino      : M\xC3\xA9rida");
    EXPECT_EQ(term.row(5), "| Hora Salida  : 06:30");
    EXPECT_EQ(term.row(6), "| Costo Boleto : $99999.99");
    EXPECT_EQ(term.row(7), "| Capacidad    : 12 asientos");
    EXPECT_EQ(term.row(10), "|    Adultos     : 12           0");
    EXPECT_EQ(term.row(11), "|    Estudiantes : 3            0");
    term.sendKeys("s");
    ASSERT_NO_FATAL_FAILURE(waitForRouteScreen());
    // Twelve seats: the last one is the second of the third seat row.
    const harness::CellPosition last = seatCell(12);
    EXPECT_EQ(term.text(last.column, last.row, 4), "12 x");
    EXPECT_EQ(term.text(seatCell(13).column, seatCell(13).row, 4), "    ");

    ASSERT_NO_FATAL_FAILURE(sellSeat(1, "Ana", '1'));
    ASSERT_NO_FATAL_FAILURE(sellSeat(2, "Beto", '2'));
    term.sendKeys("5");
    ASSERT_TRUE(term.waitForText("|DINERO TOTAL"));
    EXPECT_EQ(term.row(4).substr(0, 39), "|Adultos     : 1    99999.99         99");
    EXPECT_NE(term.screenText().find("|DINERO TOTAL                   184999.98"),
              std::string::npos);
    EXPECT_EQ(readFile("bux1.txt"),
              busFileText(12, {{1, 'A', "99999.99", 1, "Ana"}, {2, 'E', "84999.99", 1, "Beto"}}));
}

// A fare raised overnight: the ticket sold at the old one keeps its price, the next is sold at
// the new one, and the summary adds both to the cent.
TEST_F(RouteFileDeskTest, ASaleAtTheNewFareStandsBesideOneSoldAtTheOld) {
    writeRoutes({{"bux1", "Merida", 20, "162.35"}, {"bux2", "pomuch", 15, "300"}});
    writeFile("bux1.txt", busFileText(20, {{1, 'E', "127.5", 1, "Ana"}}));
    ASSERT_NO_FATAL_FAILURE(openDeskWithRoutes());
    ASSERT_NO_FATAL_FAILURE(enterRouteOf(1));
    ASSERT_NO_FATAL_FAILURE(chooseTicket(2, "Luis", "2"));
    ASSERT_TRUE(term.waitForText(texts::answerHint));
    EXPECT_NE(term.screenText().find("Al precio de....... 138"), std::string::npos)
        << "162.35 less 15% is 137.9975, to the cent 138";
    term.sendKeys("s");
    ASSERT_TRUE(
        term.waitUntil([&] { return term.text(seatCell(2).column, seatCell(2).row, 3) == "2 E"; }));
    term.sendKeys("6");
    ASSERT_TRUE(term.waitForText(texts::mainMenuPrompt));
    term.sendKeys("1");
    ASSERT_TRUE(term.waitForText(texts::continuePrompt));
    EXPECT_EQ(term.row(6), "| Costo Boleto : $162.35");
    EXPECT_NE(term.screenText().find("|    DINERO TOTAL              265.5"), std::string::npos);
    term.sendKeys("n");
    ASSERT_TRUE(term.waitForText(texts::mainMenuPrompt));
    ASSERT_NO_FATAL_FAILURE(leaveBy('3'));
    EXPECT_EQ(readFile("bux1.txt"),
              busFileText(20, {{1, 'E', "127.5", 1, "Ana"}, {2, 'E', "138", 1, "Luis"}}));
    EXPECT_NE(readFile("movimientos.csv").find(",venta,bux1,2,E,138,Luis\r\n"), std::string::npos);
}

// The smallest fare is sold, saved and journaled to the cent.
TEST_F(RouteFileDeskTest, ACentIsSoldAsACent) {
    writeRoutes({{"bux1", "Merida", 3, "0.01"}});
    ASSERT_NO_FATAL_FAILURE(openDeskWithRoutes());
    ASSERT_NO_FATAL_FAILURE(enterRouteOf(1));
    ASSERT_NO_FATAL_FAILURE(sellSeat(3, "Ana", '1'));
    ASSERT_NO_FATAL_FAILURE(sellSeat(1, "Beto", '4'));
    term.sendKeys("6");
    ASSERT_TRUE(term.waitForText(texts::mainMenuPrompt));
    ASSERT_NO_FATAL_FAILURE(leaveBy('2'));
    EXPECT_EQ(readFile("bux1.txt"),
              busFileText(3, {{1, 'N', "0.01", 1, "Beto"}, {3, 'A', "0.01", 1, "Ana"}}));
    const std::string journal = readFile("movimientos.csv");
    EXPECT_NE(journal.find(",venta,bux1,3,A,0.01,Ana\r\n"), std::string::npos) << journal;
    EXPECT_NE(journal.find(",venta,bux1,1,N,0.01,Beto\r\n"), std::string::npos) << journal;
}

// Seats cut from a bus with sales would lose them: the desk names the bus and does not serve.
// An empty bus simply takes the file's seats.
TEST_F(RouteFileDeskTest, FewerSeatsUnderSalesStopTheDeskAndAnEmptyBusTakesThem) {
    writeRoutes({{"bux1", "Merida", 15}, {"bux2", "pomuch", 6}});
    const std::string sold = busFileText(20, {{18, 'A', "150", 1, "Ana"}});
    writeFile("bux1.txt", sold);
    writeFile("bux2.txt", busFileText(3));
    const harness::PipedRun stopped = harness::runPiped(
        TAQUILLA_BINARY, {"--rutas", pathOf("rutas.conf").string()}, " 3 ", workDir());
    ASSERT_TRUE(stopped.end.has_value());
    EXPECT_EQ(stopped.end->exitCode, 1);
    EXPECT_NE(stopped.errors.find("taquilla: el camion bux1 tiene ventas en bux1.txt para 20 "
                                  "asientos y su ruta tiene 15"),
              std::string::npos)
        << stopped.errors;
    EXPECT_EQ(readFile("bux1.txt"), sold);
    EXPECT_EQ(readFile("bux2.txt"), busFileText(3)) << "nothing is touched before it stops";

    writeFile("bux1.txt", busFileText(20));
    const harness::PipedRun served = harness::runPiped(
        TAQUILLA_BINARY, {"--rutas", pathOf("rutas.conf").string()}, " 3 ", workDir());
    ASSERT_TRUE(served.end.has_value());
    EXPECT_EQ(served.end->exitCode, 0) << served.errors;
    EXPECT_EQ(readFile("bux1.txt"), busFileText(15));
    EXPECT_EQ(readFile("bux2.txt"), busFileText(6));
    EXPECT_FALSE(fileExists("bux1.txt.damaged"));
}

// A first run makes the buses of the file, and the new day makes them again.
TEST_F(RouteFileDeskTest, AFirstRunAndANewDayMakeTheFilesBuses) {
    writeFile("rutas.conf", routeFileText({{"norte", "Norte", 4}, {"sur", "Sur", 2}}));
    std::filesystem::permissions(pathOf("rutas.conf"), std::filesystem::perms(0600));
    const std::vector<std::string> routes{"--rutas", pathOf("rutas.conf").string()};
    const harness::PipedRun first = harness::runPiped(TAQUILLA_BINARY, routes, " ", workDir());
    ASSERT_TRUE(first.end.has_value());
    EXPECT_EQ(first.end->exitCode, 0);
    EXPECT_NE(first.output.find("El archivo del camion norte.txt no se ha creado."),
              std::string::npos)
        << first.output;
    EXPECT_EQ(readFile("norte.txt"), busFileText(4));
    EXPECT_EQ(readFile("sur.txt"), busFileText(2));
    EXPECT_FALSE(fileExists("bux1.txt"));

    writeFile("sur.txt", busFileText(2, {{2, 'A', "150", 1, "Ana"}}));
    std::vector<std::string> newDay = routes;
    newDay.emplace_back("--nuevo-dia");
    const harness::PipedRun day = harness::runPiped(TAQUILLA_BINARY, newDay, "", workDir());
    ASSERT_TRUE(day.end.has_value());
    EXPECT_EQ(day.end->exitCode, 0) << day.errors;
    EXPECT_EQ(readFile("sur.txt"), busFileText(2));
    EXPECT_FALSE(fileExists("bux1.txt"));
}

} // namespace
