/*
 * Gives route files as text to routesOfText and checks both outcomes of its variant: the routes in
 * file order, or a refusal with a line number and a reason. The texts grow from one valid
 * nine-line section, which sectionWith changes by a single line, so a refusal can be traced to
 * that change and its line is known beforehand. Accepted texts pass through routesOf, which turns
 * an unexpected refusal into a test failure; refused ones are rows of a table run by one
 * parameterized test.
 */
#include "store/route_file.h"
#include "store/route_table.h"

#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

namespace {

using bus::CMoney;
using store::Route;
using store::RouteFileRefusal;
using store::routesOfText;

// One route's section; each line can be replaced or dropped by the cases.
std::string section(const std::string& busId, const std::string& extra = "") {
    return "[" + busId +
           "]\n"
           "destino = Merida\n"
           "salida = 07:00\n"
           "tarifa = 150\n"
           "asientos = 20\n"
           "estudiantes = 7\n"
           "ninos = 7\n"
           "insen = 7\n"
           "maestros = 7\n" +
           extra;
}

// The section with one of its lines put in place of the one starting with key.
std::string sectionWith(const std::string& key, const std::string& line) {
    std::istringstream whole(section("bux1"));
    std::string changed;
    for (std::string each; std::getline(whole, each);) {
        // The match needs the key at the very start followed by " =", as section writes it; a key
        // that matches nothing leaves the section unchanged, and the case would then test a valid
        // file.
        if (each.rfind(key + " =", 0) == 0) {
            // An empty replacement drops the line, which is how the missing-key case loses
            // maestros; the lines after it move up by one.
            if (!line.empty()) {
                changed += line + '\n';
            }
        } else {
            changed += each + '\n';
        }
    }
    return changed;
}

std::vector<Route> routesOf(const std::string& text) {
    const auto read = routesOfText(text);
    if (const RouteFileRefusal* refusal = std::get_if<RouteFileRefusal>(&read)) {
        // The failure is recorded without ending the test, and the empty vector makes the caller's
        // ASSERT on the size stop it before any element is read.
        ADD_FAILURE() << "refused at line " << refusal->line << ": " << refusal->reason;
        return {};
    }
    return std::get<std::vector<Route>>(read);
}

TEST(RouteFileTest, ASectionGivesEveryValueOfItsRoute) {
    // The text mixes both comment signs, a blank line and a note after the fare, none of which may
    // leak into a value. 99999.99 is also the highest fare taken, since the table below refuses
    // 100000.
    const std::vector<Route> read =
        routesOf("# rutas\n; y notas\n\n" + sectionWith("tarifa", "tarifa = 99999.99 ; pesos") +
                 "menu = Merida centro\n");
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(read[0].busId, "bux1");
    EXPECT_EQ(read[0].destination, "Merida");
    EXPECT_EQ(read[0].menuLabel, "Merida centro");
    EXPECT_EQ(read[0].departure, "07:00");
    EXPECT_EQ(read[0].price, CMoney::ofCents(9999999));
    EXPECT_EQ(read[0].capacity, 20);
    EXPECT_EQ(read[0].quotas.quotaStudents, 7);
}

// A destination in UTF-8, as an editor writes it, is kept as the screens show it.
TEST(RouteFileTest, ADestinationInUtf8IsKeptInWindows1252) {
    // The two bytes C3 A9 of the UTF-8 letter must come back as the single byte E9. The table
    // refuses that same E9 when the file itself holds it, because alone it is not UTF-8.
    const std::vector<Route> read = routesOf(sectionWith("destino", "destino = M\xC3\xA9rida"));
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(read[0].destination, "M\xE9rida");
    EXPECT_EQ(read[0].menuLabel, "M\xE9rida") << "the menu shows the destination when not given";
}

// The file the package installs serves the compiled routes; its example, taken out of the
// comments, holds them too, but for bus 5's quotas, which may not pass its three seats there: the
// same three free seats limit it.
TEST(RouteFileTest, TheInstalledFileHoldsTheCompiledRoutes) {
    std::ifstream file(ROUTE_FILE_SAMPLE);
    std::ostringstream text;
    text << file.rdbuf();
    const auto installed = store::routesOfText(text.str());
    // Taking the vector out of a variant that holds a refusal would throw, so the kind is asserted
    // first.
    ASSERT_TRUE(std::holds_alternative<std::vector<Route>>(installed));
    EXPECT_TRUE(std::get<std::vector<Route>>(installed).empty()) << "it names no route";
    std::string example;
    std::istringstream lines(text.str());
    for (std::string line; std::getline(lines, line);) {
        // Only one leading semicolon goes, so a commented example line becomes a live one while
        // lines starting with any other character stay as they are.
        example += (line.starts_with(';') ? line.substr(1) : line) + "\n";
    }
    const std::vector<Route> read = routesOf(example);
    const auto compiled = store::compiledRoutes();
    // Equal sizes are required before the loop, which pairs the two lists by position and so
    // checks the order too.
    ASSERT_EQ(read.size(), compiled.size());
    for (std::size_t index = 0; index < read.size(); ++index) {
        SCOPED_TRACE(compiled[index].busId);
        EXPECT_EQ(read[index].busId, compiled[index].busId);
        EXPECT_EQ(read[index].destination, compiled[index].destination);
        EXPECT_EQ(read[index].menuLabel, compiled[index].menuLabel);
        EXPECT_EQ(read[index].departure, compiled[index].departure);
        EXPECT_EQ(read[index].price, compiled[index].price);
        EXPECT_EQ(read[index].capacity, compiled[index].capacity);
        const bus::Quotas expected = index == 4 ? bus::Quotas{3, 3, 3, 3} : compiled[index].quotas;
        EXPECT_EQ(read[index].quotas.quotaStudents, expected.quotaStudents);
        EXPECT_EQ(read[index].quotas.quotaChildren, expected.quotaChildren);
        EXPECT_EQ(read[index].quotas.quotaInsen, expected.quotaInsen);
        EXPECT_EQ(read[index].quotas.quotaTeachers, expected.quotaTeachers);
    }
}

TEST(RouteFileTest, EightRoutesAreServedInTheirOrder) {
    std::string text;
    // Counting down makes file order differ from name order, so a reader that sorted its routes
    // would fail here. Eight is also the largest number accepted; nineRoutes goes one past it.
    for (int bus = 8; bus >= 1; --bus) {
        text += section("bux" + std::to_string(bus));
    }
    const std::vector<Route> read = routesOf(text);
    ASSERT_EQ(read.size(), 8u);
    EXPECT_EQ(read.front().busId, "bux8");
    EXPECT_EQ(read.back().busId, "bux1");
}

// One refused text with the line blamed, counted from 1, and the fragment its reason must contain.
struct RefusedFile {
    const char* what;
    std::string text;
    int line;
    std::string reason; // a piece of the reason given
};

// GoogleTest finds this overload through the namespace of RefusedFile and prints the short label
// instead of the raw bytes of the struct.
void PrintTo(const RefusedFile& row, std::ostream* out) {
    *out << row.what;
}

std::string nineRoutes() {
    std::string text;
    for (int bus = 1; bus <= 9; ++bus) {
        text += section("bux" + std::to_string(bus));
    }
    return text;
}

const RefusedFile refusedFiles[] = {
    {"nine routes", nineRoutes(), 73, "mas de 8 rutas"},
    {"a capacity over 20", sectionWith("asientos", "asientos = 21"), 5, "asientos"},
    {"no seats", sectionWith("asientos", "asientos = 0"), 5, "asientos"},
    {"a capacity that is no number", sectionWith("asientos", "asientos = veinte"), 5, "asientos"},
    {"a quota over the capacity", sectionWith("insen", "insen = 21"), 8, "insen"},
    {"a quota below zero", sectionWith("ninos", "ninos = -1"), 7, "ninos"},
    {"a fare of three decimals", sectionWith("tarifa", "tarifa = 127.505"), 4, "tarifa"},
    {"a fare of 100000", sectionWith("tarifa", "tarifa = 100000"), 4, "tarifa"},
    {"a fare of nothing", sectionWith("tarifa", "tarifa = 0"), 4, "tarifa"},
    {"a fare below zero", sectionWith("tarifa", "tarifa = -5"), 4, "tarifa"},
    {"a fare with a comma", sectionWith("tarifa", "tarifa = 127,50"), 4, "tarifa"},
    {"a fare with an exponent", sectionWith("tarifa", "tarifa = 1e3"), 4, "tarifa"},
    {"a departure that is no time", sectionWith("salida", "salida = 7 am"), 3, "salida"},
    {"a departure past midnight", sectionWith("salida", "salida = 24:00"), 3, "salida"},
    {"a destination wider than its field",
     sectionWith("destino", "destino = Ciudad del Carmen Norte"), 2, "destino"},
    {"a destination with an escape", sectionWith("destino", "destino = \x1b[2J"), 2, "destino"},
    {"a destination Windows-1252 lacks",
     sectionWith("destino", "destino = \xE2\x82\xAC\xE2\x88\x9E"), 2, "destino"},
    {"a destination not in UTF-8", sectionWith("destino", "destino = M\xE9rida"), 2, "destino"},
    {"a menu entry wider than the box", section("bux1", "menu = Merida via Campeche y Champoton\n"),
     10, "menu"},
    {"a bus file name shared in its first 15 letters",
     section("terminal-centro-1") + section("terminal-centro-2"), 10, "primeros 15"},
    {"a bus name with a slash", section("../bux1"), 1, "camion"},
    {"a bus name too long", section("autobus-de-la-central-1"), 1, "camion"},
    {"a key missing", sectionWith("maestros", ""), 1, "falta la clave maestros"},
    {"a key twice", section("bux1", "tarifa = 10\n"), 10, "tarifa se repite"},
    {"an unknown key", section("bux1", "precio = 10\n"), 10, "clave desconocida: precio"},
    {"a key before any section", "tarifa = 10\n" + section("bux1"), 1, "fuera de una seccion"},
    {"a section without keys after a byte order mark", "\xEF\xBB\xBF[bux1]\n" + section("bux2"), 1,
     "no tiene claves"},
    {"a section twice", section("bux1") + section("bux2") + section("bux1"), 19, "se repite"},
    {"a section without keys", section("bux1") + "[bux2]\n" + section("bux3"), 10,
     "no tiene claves"},
    {"a last section without keys", section("bux1") + "\n[bux2]\n", 11, "no tiene claves"},
    {"a line that is neither", section("bux1") + "tarifa 10\n", 10, "linea ilegible"},
    {"a line too long", section("bux1") + "# " + std::string(300, 'x') + "\n", 10,
     "demasiado larga"},
    {"a NUL byte", section("bux1") + std::string("# \0\n", 4), 10, "nulo"},
};

class RefusedFileTest : public testing::TestWithParam<RefusedFile> {};

TEST_P(RefusedFileTest, IsRefusedAtItsLine) {
    const RefusedFile& row = GetParam();
    const auto read = routesOfText(row.text);
    const RouteFileRefusal* refusal = std::get_if<RouteFileRefusal>(&read);
    // A null pointer means the routes were accepted; the assertion must come before the pointer is
    // followed. It points into read, which has to stay alive until the end.
    ASSERT_NE(refusal, nullptr) << "the file was taken";
    EXPECT_EQ(refusal->line, row.line) << refusal->reason;
    EXPECT_NE(refusal->reason.find(row.reason), std::string::npos) << refusal->reason;
}

INSTANTIATE_TEST_SUITE_P(RouteFile, RefusedFileTest, testing::ValuesIn(refusedFiles));

} // namespace
