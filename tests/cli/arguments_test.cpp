#include "piped_run.h"
#include "terminal_test_fixture.h"
#include "usage_text.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <ostream>
#include <string>
#include <vector>

namespace {

struct ArgumentCase {
    const char* name;
    std::vector<std::string> arguments;
    int status;
    std::vector<std::string> out; // texts standard output must hold; none: it stays empty
    std::vector<std::string> err; // texts standard error must hold; none: it stays empty
};

constexpr const char* noBusFile =
    "\" no tiene archivos de camion (bux1.txt a bux5.txt); indique la de la central con -C "
    "CARPETA\n";

constexpr const char* passwordRefusal =
    "taquilla: --base: la contrasena no va en la linea de ordenes, que cualquier usuario de la "
    "maquina puede leer; guardela en ~/.pgpass, PGPASSFILE o un archivo de servicio "
    "(service=)\n";

void PrintTo(const ArgumentCase& row, std::ostream* stream) {
    *stream << row.name;
}

// Each run in an empty folder of its own, with its input closed at once, as for a script that
// has nothing to type.
class ArgumentsTest : public harness::TerminalTest,
                      public testing::WithParamInterface<ArgumentCase> {
protected:
    std::vector<std::string> entries() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(workDir())) {
            names.push_back(entry.path().filename().string());
        }
        return names;
    }
};

void expectHolds(const std::string& stream, const std::string& text,
                 const std::vector<std::string>& wanted) {
    if (wanted.empty()) {
        EXPECT_EQ(text, "") << stream << " should stay empty";
    }
    for (const auto& piece : wanted) {
        EXPECT_TRUE(text.find(piece) != std::string::npos)
            << stream << " lacks \"" << piece << "\"; it holds:\n"
            << text;
    }
}

TEST_P(ArgumentsTest, AnswerWithoutTouchingTheFolder) {
    const ArgumentCase& row = GetParam();
    const harness::PipedRun run = harness::runPiped(TAQUILLA_BINARY, row.arguments, "", workDir());

    ASSERT_TRUE(run.end.has_value()) << "the desk ran instead of answering; output:\n"
                                     << run.output;
    EXPECT_EQ(run.end->exitCode, row.status);
    expectHolds("standard output", run.output, row.out);
    expectHolds("standard error", run.errors, row.err);
    EXPECT_EQ(entries(), std::vector<std::string>{}) << "the run left files behind";
}

INSTANTIATE_TEST_SUITE_P(
    CommandLine, ArgumentsTest,
    testing::Values(
        ArgumentCase{"help",
                     {"--help"},
                     0,
                     {usageLine, "bux1.txt", "bux5.txt", "  -C, --carpeta CARPETA\n"},
                     {}},
        ArgumentCase{"shortHelp", {"-h"}, 0, {usageLine, "bux1.txt", "bux5.txt"}, {}},
        ArgumentCase{"version", {"--version"}, 0, {"taquilla " TAQUILLA_VERSION "\n"}, {}},
        ArgumentCase{"shortVersion", {"-V"}, 0, {"taquilla " TAQUILLA_VERSION "\n"}, {}},
        // Short options are case-sensitive, as everywhere.
        ArgumentCase{"upperCaseHelp", {"-H"}, 2, {}, {usageLine, "\"-H\""}},
        ArgumentCase{"lowerCaseVersion", {"-v"}, 2, {}, {usageLine, "\"-v\""}},
        ArgumentCase{"shortOptionsJoined", {"-hV"}, 2, {}, {usageLine, "\"-hV\""}},
        ArgumentCase{"unknownLongOption", {"--bogus"}, 2, {}, {usageLine, "\"--bogus\""}},
        ArgumentCase{"shortOption", {"-x"}, 2, {}, {usageLine, "\"-x\""}},
        ArgumentCase{"strayWord", {"hoy"}, 2, {}, {usageLine, "\"hoy\""}},
        ArgumentCase{"wordAfterOption", {"--version", "hoy"}, 2, {}, {usageLine, "\"hoy\""}},
        ArgumentCase{"wordAfterShortOption", {"-h", "hoy"}, 2, {}, {usageLine, "\"hoy\""}},
        ArgumentCase{"emptyWord", {""}, 2, {}, {usageLine, "\"\""}},
        // An argument cannot drive the terminal the refusal is printed on.
        ArgumentCase{
            "escapeSequence", {"\x1b]0;X\x07\x1b[2J"}, 2, {}, {usageLine, "\"?]0;X??[2J\""}},
        ArgumentCase{"eightBitControl",
                     {"a\xC2\x9B"
                      "31mb"},
                     2,
                     {},
                     {usageLine, "\"a??31mb\""}},
        ArgumentCase{"folderMissing", {"-C"}, 2, {}, {"falta la carpeta tras -C\n", usageLine}},
        ArgumentCase{"longFolderMissing",
                     {"--corte", "--carpeta"},
                     2,
                     {},
                     {"falta la carpeta tras --carpeta\n", usageLine}},
        ArgumentCase{
            "folderTwice", {"-C", ".", "--carpeta", "."}, 2, {}, {usageLine, "\"--carpeta\""}},
        // Refused as it is written, before the folder is looked for.
        ArgumentCase{
            "wordBesideFolder", {"-C", "/nonexistent", "hoy"}, 2, {}, {usageLine, "\"hoy\""}},
        ArgumentCase{
            "folderThatIsNot",
            {"-C", "/nonexistent/taquilla", "--corte"},
            1,
            {},
            {"taquilla: no se pudo entrar en la carpeta \"/nonexistent/taquilla\": no existe\n"}},
        ArgumentCase{
            "deskInAFolderThatIsNot",
            {"--carpeta", "/nonexistent/taquilla"},
            1,
            {},
            {"taquilla: no se pudo entrar en la carpeta \"/nonexistent/taquilla\": no existe\n"}},
        ArgumentCase{
            "folderThatIsAFile",
            {"-C", "/dev/null", "--taquillas"},
            1,
            {},
            {"taquilla: no se pudo entrar en la carpeta \"/dev/null\": no es una carpeta\n"}},
        // Every user of the machine reads a command line: a password never goes on one.
        ArgumentCase{"passwordInTheConnection",
                     {"--base", "host=/nonexistent password=secreto", "--crear-base"},
                     2,
                     {},
                     {passwordRefusal}},
        ArgumentCase{"passwordInAUri",
                     {"--base", "postgresql://ana:secreto@localhost/taquilla", "--taquillas"},
                     2,
                     {},
                     {passwordRefusal}},
        ArgumentCase{"passwordForTheDesk",
                     {"--base", "dbname=taquilla password=x"},
                     2,
                     {},
                     {passwordRefusal}},
        ArgumentCase{
            "baseMissing", {"--base"}, 2, {}, {"falta la conexion tras --base\n", usageLine}},
        ArgumentCase{"baseTwice",
                     {"--base", "dbname=a", "--base", "dbname=b"},
                     2,
                     {},
                     {usageLine, "\"--base\""}},
        ArgumentCase{"createBaseWithoutABase",
                     {"--crear-base"},
                     2,
                     {},
                     {"taquilla: --crear-base necesita la base: --base CONEXION o TAQUILLA_BASE\n",
                      usageLine}},
        ArgumentCase{"baseOutOfReach",
                     {"--base", "host=/nonexistent/taquilla connect_timeout=2", "--crear-base"},
                     1,
                     {},
                     {"taquilla: no se pudo conectar con la base de datos: "}},
        // A station moves between a folder and a base: both are named, and nothing is written
        // out before the base is reached.
        ArgumentCase{"importWithoutABase",
                     {"--importar", "copia"},
                     2,
                     {},
                     {"taquilla: --importar necesita la base: --base CONEXION o TAQUILLA_BASE\n",
                      usageLine}},
        ArgumentCase{"exportWithoutAFolder",
                     {"--base", "dbname=taquilla", "--exportar"},
                     2,
                     {},
                     {"falta la carpeta tras --exportar\n", usageLine}},
        ArgumentCase{"exportToTwoFolders",
                     {"--base", "dbname=taquilla", "--exportar", "copia", "otra"},
                     2,
                     {},
                     {usageLine, "\"otra\""}},
        ArgumentCase{
            "exportOutOfReach",
            {"--base", "host=/nonexistent/taquilla connect_timeout=2", "--exportar", "copia"},
            1,
            {},
            {"taquilla: --exportar: no se pudo conectar con la base de datos: "}},
        ArgumentCase{"folderNameDrivesNoTerminal",
                     {"-C", "\x1b]0;X\x07", "--nuevo-dia"},
                     1,
                     {},
                     {"taquilla: no se pudo entrar en la carpeta \"?]0;X?\": no existe\n"}},
        ArgumentCase{"printerMissing",
                     {"--impresora"},
                     2,
                     {},
                     {"falta el destino tras --impresora\n", usageLine}},
        ArgumentCase{"printerTwice",
                     {"--impresora", "a", "--impresora", "b"},
                     2,
                     {},
                     {usageLine, "\"--impresora\""}},
        // Only the desk and the printing options print.
        ArgumentCase{"printerBesideAnOfficeCommand",
                     {"--impresora", "boletos", "--corte"},
                     2,
                     {},
                     {usageLine, "\"--corte\""}},
        ArgumentCase{"printerNameDrivesNoTerminal",
                     {"--impresora", "a\x1b[2J"},
                     2,
                     {},
                     {"nombre de impresora no valido: \"a?[2J\"\n", usageLine}},
        ArgumentCase{"printerNameWithASlash",
                     {"--impresora", "../boletos", "--pasajeros", "bux1"},
                     2,
                     {},
                     {"nombre de impresora no valido", usageLine}},
        ArgumentCase{"reprintWithoutAnId",
                     {"--impresora", "boletos", "--reimprimir"},
                     2,
                     {},
                     {"falta el argumento tras --reimprimir\n", usageLine}},
        ArgumentCase{"reprintWithoutAPrinter",
                     {"--reimprimir", "1766420000-4242-1"},
                     2,
                     {},
                     {"--reimprimir: falta la impresora", usageLine}},
        ArgumentCase{"passengersOfNoBus",
                     {"--pasajeros", "bux6"},
                     2,
                     {},
                     {"camion no valido (bux1 a bux5): \"bux6\"\n", usageLine}},
        ArgumentCase{"passengersOfTwoBuses",
                     {"--pasajeros", "bux1", "bux2"},
                     2,
                     {},
                     {usageLine, "\"bux2\""}},
        ArgumentCase{"passengersOutsideAStation",
                     {"--pasajeros", "bux1"},
                     1,
                     {},
                     {"taquilla: --pasajeros: la carpeta \"", noBusFile}},
        // Outside a station an office command would answer for one that is not there.
        ArgumentCase{"closeOutsideAStation",
                     {"--corte"},
                     1,
                     {},
                     {"taquilla: --corte: la carpeta \"", noBusFile}},
        ArgumentCase{"newDayOutsideAStation",
                     {"--nuevo-dia"},
                     1,
                     {},
                     {"taquilla: --nuevo-dia: la carpeta \"", noBusFile}},
        ArgumentCase{"desksOutsideAStation",
                     {"--taquillas"},
                     1,
                     {},
                     {"taquilla: --taquillas: la carpeta \"", noBusFile}}),
    [](const testing::TestParamInfo<ArgumentCase>& testCase) { return testCase.param.name; });

// Standard output on /dev/full, where every write fails for want of space.
class UnwritableOutputTest : public harness::TerminalTest,
                             public testing::WithParamInterface<const char*> {};

TEST_P(UnwritableOutputTest, IsReportedOnStandardErrorWithStatusOne) {
    const harness::PipedRun run = harness::runPiped(
        "/bin/sh", {"-c", "exec \"$0\" \"$1\" >/dev/full", TAQUILLA_BINARY, GetParam()}, "",
        workDir());
    ASSERT_TRUE(run.end.has_value());
    EXPECT_EQ(run.end->exitCode, 1);
    EXPECT_EQ(run.errors,
              "taquilla: no se pudo escribir la salida: no queda espacio en el disco\n");
}

INSTANTIATE_TEST_SUITE_P(CommandLine, UnwritableOutputTest,
                         testing::Values("--help", "-h", "--version", "-V"),
                         [](const testing::TestParamInfo<const char*>& testCase) {
                             const std::string option = testCase.param;
                             return option.size() == 2 ? "short_" + option.substr(1)
                                                       : option.substr(2);
                         });

} // namespace
