// --rutas ARCHIVO: the routes, fares, times and quotas of a file, for the desk and the office
// commands alike; a file anyone else may write, or one that does not fit the screens, the seat
// map or the bus files, is refused before anything is served or touched.

#include "desk_test_fixture.h"
#include "piped_run.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <ostream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

using harness::busFileText;
using harness::PipedRun;
using harness::runPiped;

// Used as both uid and gid in the ownedByAnother case. It has to differ from root and from the
// user running the test, because a file owned by either of those is not refused for its owner.
constexpr uid_t nobody = 65534;

// One route's lines, the ones a case changes given in full.
std::string route(const std::string& busId, const std::string& destination, int seats,
                  const std::string& fare) {
    return "[" + busId + "]\ndestino = " + destination + "\nsalida = 07:00\ntarifa = " + fare +
           "\nasientos = " + std::to_string(seats) +
           "\nestudiantes = 1\nninos = 1\ninsen = 1\nmaestros = 1\n";
}

std::string routes(int count) {
    std::string text;
    for (int bus = 1; bus <= count; ++bus) {
        text += route("bux" + std::to_string(bus), "Destino" + std::to_string(bus), 4, "10");
    }
    return text;
}

class RouteFileOptionTest : public harness::DeskTest {
protected:
    // The route file as its owner alone may write it.
    void writeRoutes(const std::string& text, const char* name = "rutas.conf") const {
        // The mode is set explicitly after writing because the mode of a new file depends on the
        // umask. Under a loose umask the file would be group-writable, and the good files would be
        // refused too.
        writeFile(name, text);
        fs::permissions(pathOf(name), fs::perms(0644));
    }

    // The option goes in front of whatever the case passes, and its relative name resolves because
    // the program starts in the work folder. TZ is fixed at six hours behind UTC, the same offset
    // as the -06:00 stamps in the journals below, so the day of a close does not depend on the
    // machine's zone.
    PipedRun run(std::vector<std::string> arguments, const std::string& input = "") const {
        arguments.insert(arguments.begin(), {"--rutas", "rutas.conf"});
        return runPiped(TAQUILLA_BINARY, arguments, input, workDir(), {{"TZ", "CST6"}});
    }

    // Names in the work folder itself, without descending into subfolders. Sorting makes the
    // result comparable with a literal list, since directory iteration has no defined order.
    std::vector<std::string> entries() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(workDir())) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }
};

struct BadFile {
    // Also becomes the gtest case name, so it must be unique in the table and hold only letters,
    // digits or underscores.
    const char* name;
    std::string text;
    std::string error; // the whole of standard error
};

void PrintTo(const BadFile& row, std::ostream* out) {
    *out << row.name;
}

// The line in each message follows from the nine-line block. A quota in the second block is at 9 +
// 6 = 15, a fare in the third at 18 + 4 = 22, and the header of a ninth route at 8 * 9 + 1 = 73.
// Several rows sit right at a limit: 21 seats against 20, a fare of exactly 100000.00, and two ids
// that agree in their first 15 characters and differ at the 16th.
const BadFile badFiles[] = {
    {"capacityOverTwenty", route("bux1", "Merida", 21, "150"),
     "taquilla: rutas.conf:5: asientos: no es un numero de 1 a 20 (el mapa de asientos cabe en "
     "80x24)\n"},
    {"quotaOverCapacity",
     routes(1) + "[bux2]\ndestino = Sur\nsalida = 07:00\ntarifa = 10\n"
                 "asientos = 2\nestudiantes = 3\nninos = 1\ninsen = 1\n"
                 "maestros = 1\n",
     "taquilla: rutas.conf:15: estudiantes: no es un cupo de 0 a los 2 asientos\n"},
    {"fareOfThreeDecimals", route("bux1", "Merida", 20, "150.125"),
     "taquilla: rutas.conf:4: tarifa: no es un importe mayor que 0 y menor que 100000, con dos "
     "decimales a lo mas (127.50)\n"},
    {"fareOfAHundredThousand", routes(2) + route("bux3", "Sur", 3, "100000.00"),
     "taquilla: rutas.conf:22: tarifa: no es un importe mayor que 0 y menor que 100000, con dos "
     "decimales a lo mas (127.50)\n"},
    {"fileNamesAlikeInFifteenLetters",
     route("centro-merida-1", "Merida", 4, "10") + route("centro-merida-12", "Merida", 4, "10"),
     "taquilla: rutas.conf:10: el archivo centro-merida-1.txt de [centro-merida-12] ya es de otro "
     "camion: los nombres deben diferir en sus primeros 15 caracteres\n"},
    {"destinationTooWide", route("bux1", "Ciudad del Carmen Centro", 4, "10"),
     "taquilla: rutas.conf:2: destino: debe tener de 1 a 19 caracteres para caber en la "
     "pantalla\n"},
    {"nineRoutes", routes(9),
     "taquilla: rutas.conf:73: mas de 8 rutas: el menu principal tiene una tecla por ruta y la "
     "que sigue sale\n"},
    {"keyMissing", route("bux1", "Merida", 4, "10").replace(21, 14, ""),
     "taquilla: rutas.conf:1: falta la clave salida en [bux1]\n"},
    {"keyTwice", routes(1) + "asientos = 3\n",
     "taquilla: rutas.conf:10: la clave asientos se repite\n"},
    {"unknownKey", routes(1) + "precio = 3\n",
     "taquilla: rutas.conf:10: clave desconocida: precio\n"},
};

class BadRouteFileTest : public RouteFileOptionTest, public testing::WithParamInterface<BadFile> {};

// The desk and every office command refuse it alike, with one line, and touch nothing.
TEST_P(BadRouteFileTest, IsRefusedAtItsLineByEveryCommand) {
    const BadFile& row = GetParam();
    writeRoutes(row.text);
    // The empty list is the desk itself. Including --help pins down that the route file is checked
    // before the help is printed. One file serves all five runs because none of them may alter the
    // folder.
    for (const std::vector<std::string>& command : std::vector<std::vector<std::string>>{
             {}, {"--corte"}, {"--nuevo-dia"}, {"--taquillas"}, {"--help"}}) {
        SCOPED_TRACE(command.empty() ? "the desk" : command.front());
        const PipedRun refused = run(command, " 6 ");
        ASSERT_TRUE(refused.end.has_value());
        EXPECT_EQ(refused.end->exitCode, 1);
        EXPECT_EQ(refused.errors, row.error);
        EXPECT_EQ(refused.output, "");
        // The route file must remain the sole entry: no bus file, journal or other leftover may
        // appear before the refusal.
        EXPECT_EQ(entries(), std::vector<std::string>{"rutas.conf"});
    }
}

INSTANTIATE_TEST_SUITE_P(RouteFile, BadRouteFileTest, testing::ValuesIn(badFiles),
                         [](const auto& test) { return std::string(test.param.name); });

// Fares are money: a file someone else could have changed is not read, whatever it holds.
struct UntrustedFile {
    const char* name;
    // A plain function pointer, which captureless lambdas convert to. It receives the full path of
    // a valid, accepted route file and spoils one thing about it, so the refusal can be put down
    // to that change.
    void (*makeIt)(const fs::path& file);
    // The text after "taquilla: rutas.conf: ". It has no line number, unlike the errors about
    // content.
    const char* reason;
};

void PrintTo(const UntrustedFile& row, std::ostream* out) {
    *out << row.name;
}

const UntrustedFile untrustedFiles[] = {
    {"groupWritable", [](const fs::path& file) { fs::permissions(file, fs::perms(0664)); },
     "otros usuarios pueden escribirlo (chmod go-w)"},
    {"worldWritable", [](const fs::path& file) { fs::permissions(file, fs::perms(0646)); },
     "otros usuarios pueden escribirlo (chmod go-w)"},
    {"ownedByAnother",
     [](const fs::path& file) { ASSERT_EQ(chown(file.c_str(), nobody, nobody), 0); },
     "su dueno no es root ni quien lo lee"},
    {"aLink",
     [](const fs::path& file) {
         // The target keeps its good content and mode, so being a link is the one thing wrong. The
         // link holds a bare file name, which resolves from the folder the link is in.
         fs::rename(file, file.string() + ".real");
         fs::create_symlink(file.filename().string() + ".real", file);
     },
     "es un enlace; indique el archivo mismo"},
    {"aFifo",
     [](const fs::path& file) {
         // mkfifo fails if the name already exists, so the regular file goes first.
         fs::remove(file);
         ASSERT_EQ(mkfifo(file.c_str(), 0644), 0);
     },
     "no es un archivo regular"},
    {"aFolder",
     [](const fs::path& file) {
         fs::remove(file);
         fs::create_directory(file);
         // Without write permission for group or others, the folder is refused for its type and
         // not for its mode.
         fs::permissions(file, fs::perms(0755));
     },
     "no es un archivo regular"},
    {"missing", [](const fs::path& file) { fs::remove(file); }, "no existe"},
};

class UntrustedRouteFileTest : public RouteFileOptionTest,
                               public testing::WithParamInterface<UntrustedFile> {};

TEST_P(UntrustedRouteFileTest, IsRefusedWithoutBeingRead) {
    const UntrustedFile& row = GetParam();
    // chown to another user fails without root privileges, so the case is skipped instead of
    // failing. The name is wrapped in a string to compare its text and not its pointer.
    if (geteuid() != 0 && std::string(row.name) == "ownedByAnother") {
        GTEST_SKIP() << "only root can give the file to another user";
    }
    writeRoutes(routes(2));
    // A fatal assertion inside makeIt returns from the lambda alone. This wrapper ends the test as
    // well, so the desk is not run against a file that was never spoiled.
    ASSERT_NO_FATAL_FAILURE(row.makeIt(pathOf("rutas.conf")));
    // A fifo would hold a desk that opened it for reading until a writer came.
    const PipedRun refused = run({}, " 3 ");
    ASSERT_TRUE(refused.end.has_value()) << "the desk hung on the file";
    EXPECT_EQ(refused.end->exitCode, 1);
    EXPECT_EQ(refused.errors, std::string("taquilla: rutas.conf: ") + row.reason + "\n");
    // The desk creates the missing bus files when it starts, so the absence of bux1.txt shows it
    // stopped before that.
    EXPECT_FALSE(fileExists("bux1.txt"));
}

INSTANTIATE_TEST_SUITE_P(RouteFile, UntrustedRouteFileTest, testing::ValuesIn(untrustedFiles),
                         [](const auto& test) { return std::string(test.param.name); });

// Without --rutas a file named in the folder is nobody's business: only the option names it.
TEST_F(RouteFileOptionTest, AFileNamedRelativeIsWhereTheCommandWasTyped) {
    // Two seats on bux2 make its bus file recognisable as coming from this route file.
    writeRoutes(routes(1) + route("bux2", "Sur", 2, "10"));
    fs::create_directory(pathOf("central"));
    // The -C folder holds no rutas.conf, so the run succeeds only if the relative name is resolved
    // against the starting folder, while the bus files still land in central.
    const PipedRun first =
        runPiped(TAQUILLA_BINARY, {"-C", "central", "--rutas", "rutas.conf"}, " ", workDir());
    ASSERT_TRUE(first.end.has_value());
    EXPECT_EQ(first.end->exitCode, 0) << first.errors;
    EXPECT_EQ(readFile("central/bux2.txt"), busFileText(2));
    EXPECT_FALSE(fileExists("central/bux3.txt"));
}

// A file of comments alone, as the package installs it, serves the compiled routes.
TEST_F(RouteFileOptionTest, AFileOfCommentsAloneServesTheCompiledRoutes) {
    // Both comment marks are covered. The commented header must not open a section, or the file
    // would be refused for its missing keys.
    writeRoutes("# sin rutas\n;[bux1]\n");
    const PipedRun help = run({"--help"});
    ASSERT_TRUE(help.end.has_value());
    EXPECT_EQ(help.end->exitCode, 0) << help.errors;
    EXPECT_NE(help.output.find("\n  menu principal   1 Merida"), std::string::npos) << help.output;
    const PipedRun desk = run({}, " ");
    ASSERT_TRUE(desk.end.has_value());
    EXPECT_EQ(desk.end->exitCode, 0) << desk.errors;
    // A fifth bus with three seats can come only from the compiled routes, as the file names none.
    EXPECT_EQ(readFile("bux5.txt"), busFileText(3));
}

// The passenger list knows the buses of the file, not the compiled ones.
TEST_F(RouteFileOptionTest, ThePassengerListTakesTheFilesBuses) {
    writeRoutes(route("norte", "Norte", 4, "10") + route("sur", "Sur", 4, "10"));
    writeFile("norte.txt", busFileText(4));
    const PipedRun listed = run({"--pasajeros", "norte"});
    ASSERT_TRUE(listed.end.has_value());
    EXPECT_EQ(listed.end->exitCode, 0) << listed.errors;
    const PipedRun refused = run({"--pasajeros", "bux1"});
    ASSERT_TRUE(refused.end.has_value());
    EXPECT_EQ(refused.end->exitCode, 2);
    // Only the first line is compared. The range in it runs from the file's first bus to its last,
    // and exit code 2 marks a usage error, where a refused route file gives 1.
    EXPECT_EQ(refused.errors.substr(0, refused.errors.find('\n')),
              "taquilla: camion no valido (norte a sur): \"bux1\"");
}

TEST_F(RouteFileOptionTest, TheHelpListsTheFilesRoutes) {
    writeRoutes(route("norte", "Norte", 4, "10") + route("sur", "Sur", 4, "10") +
                route("este", "Este", 4, "10"));
    const PipedRun help = run({"--help"});
    ASSERT_TRUE(help.end.has_value());
    EXPECT_EQ(help.end->exitCode, 0);
    // The pieces cover what the help derives from the file: the number of routes in words, the
    // first and last bus file names, and the exit key, which is one past the last route, 3 + 1 =
    // 4.
    for (const char* piece :
         {"Taquilla de boletos de los tres camiones de una central",
          "\nnorte.txt a este.txt. Si falta norte.txt, la primera corrida crea los archivos\n",
          "\n  menu principal   1 Norte, 2 Sur, 3 Este,\n"
          "                   4 salir; tras elegir la ruta, s (minuscula) entra en ella\n",
          "crea los tres camiones vacios\n"}) {
        EXPECT_NE(help.output.find(piece), std::string::npos) << piece << "\n" << help.output;
    }
}

// Eight routes of the longest names still give a help of plain ASCII within 80 columns, every
// route's key in it.
TEST_F(RouteFileOptionTest, TheHelpOfEightLongRoutesFitsEightyColumns) {
    std::string text;
    // Each id is 15 characters long and differs in the last, the longest that still keeps the
    // names distinct. The optional menu key replaces the destination in the menu and may be longer
    // than the 19 characters allowed there: these have 22.
    for (int bus = 1; bus <= 8; ++bus) {
        text += route("terminal-norte" + std::to_string(bus), "Ciudad del Carmen", 4, "10") +
                "menu = Ciudad del Carmen Nte" + std::to_string(bus) + "\n";
    }
    writeRoutes(text);
    const PipedRun help = run({"--help"});
    ASSERT_TRUE(help.end.has_value());
    EXPECT_EQ(help.end->exitCode, 0) << help.errors;
    std::istringstream lines(help.output);
    for (std::string line; std::getline(lines, line);) {
        EXPECT_LE(line.size(), 80u) << line;
        for (const char c : line) {
            // The range also rules out tabs and the bytes of accented letters, so the byte count
            // above equals the number of columns.
            EXPECT_TRUE(c >= ' ' && c <= '~') << line;
        }
    }
    for (int bus = 1; bus <= 8; ++bus) {
        // Searching for the entry whole also proves that line wrapping does not split a route's
        // name from its key or break it between words.
        const std::string entry =
            std::to_string(bus) + " Ciudad del Carmen Nte" + std::to_string(bus) + ",";
        EXPECT_NE(help.output.find(entry), std::string::npos) << entry << "\n" << help.output;
    }
    EXPECT_NE(help.output.find("\n                   9 salir;"), std::string::npos) << help.output;
}

TEST_F(RouteFileOptionTest, TheOptionTwiceOrWithoutItsFileIsAUsageError) {
    // Called directly because run() would add a --rutas of its own. Neither a nor b exists, yet
    // the exit code is 2 and not 1: the arguments are judged before a file is opened.
    const PipedRun twice =
        runPiped(TAQUILLA_BINARY, {"--rutas", "a", "--rutas", "b"}, "", workDir());
    ASSERT_TRUE(twice.end.has_value());
    EXPECT_EQ(twice.end->exitCode, 2);
    EXPECT_NE(twice.errors.find("argumento no admitido: \"--rutas\""), std::string::npos);
    const PipedRun alone = runPiped(TAQUILLA_BINARY, {"--corte", "--rutas"}, "", workDir());
    ASSERT_TRUE(alone.end.has_value());
    EXPECT_EQ(alone.end->exitCode, 2);
    EXPECT_NE(alone.errors.find("falta el archivo tras --rutas"), std::string::npos);
}

// The close has a row for each of the file's buses, however many, and its columns keep in line
// with long names, accented destinations and a big day's money.
TEST_F(RouteFileOptionTest, TheCloseCountsTheFilesThreeBuses) {
    // The accented letter takes two bytes but one screen column, so the expected rows line up only
    // if padding counts characters.
    writeRoutes(route("bux1", "M\xC3\xA9rida", 20, "99999.99") + route("bux2", "Sur", 4, "10") +
                route("bux3", "Este", 4, "0.01"));
    writeFile("bux1.txt", busFileText(20));
    // Two sales of 99999.99 give bux1 199999.98, and the 0.01 on bux3 brings the total to
    // 199999.99, an exact sum in cents. The last row names a bus that the route file lacks.
    writeFile("movimientos.csv",
              "id,fecha,ventanilla,operacion,camion,asiento,tipo,precio,pasajero\r\n"
              "1-1-1,2026-12-22T08:00:00-06:00,ana@pts/3,venta,bux1,1,A,99999.99,Ana\r\n"
              "1-1-2,2026-12-22T08:01:00-06:00,ana@pts/3,venta,bux1,2,A,99999.99,Beto\r\n"
              "1-1-3,2026-12-22T08:02:00-06:00,ana@pts/3,venta,bux3,1,E,0.01,Eva\r\n"
              "1-1-4,2026-12-22T08:03:00-06:00,ana@pts/3,venta,bux5,1,A,10,Gil\r\n");
    const PipedRun close = run({"--corte", "2026-12-22"});
    ASSERT_TRUE(close.end.has_value());
    EXPECT_EQ(close.end->exitCode, 0);
    EXPECT_EQ(close.errors, "taquilla: movimientos.csv: se omitio 1 linea ilegible\n")
        << "bux5 is no bus of the file";
    // The window's section lists only the buses it sold on, so bux2 is absent there, while the
    // section for the whole central gives it a row of zeros.
    EXPECT_EQ(
        close.output,
        "Corte de caja del 2026-12-22\n"
        "\n"
        "Ventanilla ana@pts/3\n"
        "camion destino     A   E   M   N   I cancel.    cobrado   devuelto       neto\n"
        "bux1   M\xC3\xA9rida      2   0   0   0   0       0  199999.98       0.00  199999.98\n"
        "bux3   Este        0   1   0   0   0       0       0.01       0.00       0.01\n"
        "Total              2   1   0   0   0       0  199999.99       0.00  199999.99\n"
        "\n"
        "Total de la central\n"
        "camion destino     A   E   M   N   I cancel.    cobrado   devuelto       neto\n"
        "bux1   M\xC3\xA9rida      2   0   0   0   0       0  199999.98       0.00  199999.98\n"
        "bux2   Sur         0   0   0   0   0       0       0.00       0.00       0.00\n"
        "bux3   Este        0   1   0   0   0       0       0.01       0.00       0.01\n"
        "Total              2   1   0   0   0       0  199999.99       0.00  199999.99\n");
}

TEST_F(RouteFileOptionTest, TheCloseOfEightBusesWithLongNamesKeepsItsColumns) {
    std::string text;
    std::string journal = "id,fecha,ventanilla,operacion,camion,asiento,tipo,precio,pasajero\r\n";
    for (int bus = 1; bus <= 8; ++bus) {
        // Id and destination are both at their limits, 15 and 19 characters, to make the first two
        // columns as wide as they can get.
        const std::string busId = "central-norte-" + std::to_string(bus);
        text += route(busId, "Ciudad del Carmen " + std::to_string(bus), 20, "99999.99");
        // Every seat is sold at the highest fare: 20 * 99999.99 = 1999999.80 a bus, and
        // 15999998.40 for the 160 tickets of all eight.
        for (int seat = 1; seat <= 20; ++seat) {
            journal += "1-" + std::to_string(bus) + "-" + std::to_string(seat) +
                       ",2026-12-22T08:00:00-06:00,ana@pts/3,venta," + busId + "," +
                       std::to_string(seat) + ",A,99999.99,Ana\r\n";
        }
    }
    writeRoutes(text);
    writeFile("central-norte-1.txt", busFileText(20));
    writeFile("movimientos.csv", journal);
    const PipedRun close = run({"--corte", "2026-12-22"});
    ASSERT_TRUE(close.end.has_value());
    EXPECT_EQ(close.end->exitCode, 0) << close.errors;
    // The cobrado and neto columns are one character wider than in the three-bus close, to hold
    // the eleven characters of 15999998.40, while devuelto keeps its width.
    const std::string heading = "camion destino                         A   E   M   N   I "
                                "cancel.     cobrado   devuelto        neto\n";
    // Joining the section title to the heading ties the check to the whole central's table and not
    // to the window's.
    EXPECT_NE(close.output.find("\nTotal de la central\n" + heading), std::string::npos)
        << close.output;
    EXPECT_NE(close.output.find("central-norte-8 Ciudad del Carmen 8   20   0   0   0   0       0  "
                                "1999999.80       0.00  1999999.80\n"),
              std::string::npos)
        << close.output;
    EXPECT_NE(close.output.find("Total                                160   0   0   0   0       0 "
                                "15999998.40       0.00 15999998.40\n"),
              std::string::npos)
        << close.output;
}

} // namespace
