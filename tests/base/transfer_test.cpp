// A station moved from a folder into the base and written back out: the same bytes, the same
// screens, hostile names included; and what the move refuses, touching nothing.

#include "base_station.h"
#include "desk_session.h"
#include "desk_test_fixture.h"
#include "journal_samples.h"
#include "piped_run.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <ostream>
#include <string>
#include <vector>

namespace {

using harness::busCapacities;
using harness::busFileName;
using harness::busFileText;
using harness::CTerminal;
using harness::PipedRun;
using harness::Session;

constexpr char journalName[] = "movimientos.csv";

// Typed in UTF-8, one word each as a name is: quotes, SQL, backslashes, a formula, CSV's comma
// and quote, and nineteen characters each a byte of Windows-1252 outside ASCII.
const std::vector<std::string> hostileNames = {
    "O'Brien",
    "';DROP/**/TABLE;--",
    "a\\'b\\\\c\"d\\",
    "=cmd|'/C",
    "x,\"y\"",
    "\xc3\x91\xc3\xa1\xc3\xa9\xc3\xad\xc3\xb3\xc3\xba\xc3\xbc\xc3\x9c\xc2\xbf\xc2\xa1\xe2\x82\xac"
    "\xc5\xa0\xc5\x92\xc5\xbd\xc5\x93\xc5\xb8\xe2\x80\xb0\xe2\x80\xa0\xc3\xbf",
};

class TransferTest : public harness::DeskTest {
protected:
    void SetUp() override {
        DeskTest::SetUp();
        base.makeOrSkip();
    }

    std::string folder(const std::string& name) const { return pathOf(name).string(); }

    PipedRun office(const std::vector<std::string>& args) {
        std::vector<std::string> line = {"--base", base.conninfo()};
        line.insert(line.end(), args.begin(), args.end());
        const PipedRun run = harness::runPiped(TAQUILLA_BINARY, line, "", workDir(), {},
                                               harness::milliseconds{30000});
        EXPECT_TRUE(run.end.has_value());
        return run;
    }

    void expectDone(const PipedRun& run) {
        ASSERT_TRUE(run.end.has_value());
        EXPECT_EQ(run.end->exitCode, 0) << run.errors;
        EXPECT_EQ(run.errors, "");
    }

    // Refused in one line that holds the words, status 1, nothing written out.
    static void expectRefused(const PipedRun& run, const std::string& words) {
        ASSERT_TRUE(run.end.has_value());
        EXPECT_EQ(run.end->exitCode, 1);
        EXPECT_EQ(run.output, "");
        EXPECT_NE(run.errors.find(words), std::string::npos) << run.errors;
        EXPECT_EQ(std::count(run.errors.begin(), run.errors.end(), '\n'), 1) << run.errors;
    }

    // A station made by the real desk in the folder.
    void sellIn(const std::string& station, const std::vector<Session>& sessions) {
        std::filesystem::create_directory(station);
        const PipedRun made = harness::runPiped(TAQUILLA_BINARY, {}, " ", station);
        ASSERT_TRUE(made.end.has_value());
        for (const Session& session : sessions) {
            harness::Environment environment;
            if (!session.timeZone.empty()) {
                environment["TZ"] = session.timeZone;
            }
            const PipedRun run =
                harness::runPiped(TAQUILLA_BINARY, {}, keysOf(session), station, environment);
            ASSERT_TRUE(run.end.has_value());
            ASSERT_EQ(run.end->exitCode, 0) << run.errors;
        }
    }

    // What a clerk sees of every bus on a desk in the folder: its summary, its route screen and
    // its list of sold tickets.
    std::vector<std::string> screensOf(const std::string& station) {
        std::vector<std::string> screens;
        CTerminal desk;
        desk.start(TAQUILLA_BINARY, {"-C", station}, workDir());
        EXPECT_TRUE(desk.waitForText(texts::startUpPrompt));
        desk.sendKeys("\r");
        waitForMainMenu(desk);
        for (int route = 1; route <= 5 && !HasFatalFailure(); ++route) {
            desk.sendKeys(std::to_string(route));
            EXPECT_TRUE(desk.waitForText(texts::continuePrompt));
            screens.push_back(desk.screenText());
            desk.sendKeys("s");
            waitForRouteScreen(desk);
            screens.push_back(desk.screenText());
            desk.sendKeys("4");
            EXPECT_TRUE(desk.waitForText("TOTAL                  "));
            screens.push_back(desk.screenText());
            desk.sendKeys(" ");
            waitForRouteScreen(desk);
            desk.sendKeys("6");
            waitForMainMenu(desk);
        }
        desk.sendKeys("6");
        EXPECT_TRUE(desk.waitForText(texts::farewell));
        desk.sendKeys(" ");
        EXPECT_TRUE(desk.waitForExit().has_value());
        return screens;
    }

    std::string fileIn(const std::string& station, const std::string& name) const {
        return readFile((std::filesystem::path(station) / name).string());
    }

    std::string movementCount() {
        const auto rows = base.server().query("SELECT count(*) FROM taquilla.movimientos");
        return rows && rows->size() == 1 ? rows->front().front() : "?";
    }

    harness::CBaseStation base;
};

TEST_F(TransferTest, StationComesBackByteForByteAndShowsTheSameScreens) {
    const std::string station = folder("central");
    std::vector<harness::Change> sales;
    for (std::size_t at = 0; at < hostileNames.size(); ++at) {
        sales.push_back({1, static_cast<int>(at) + 1, hostileNames[at], '1'});
    }
    sales.push_back({1, 2, hostileNames[1]});
    sales.push_back({2, 3, "Ana", '2'});
    sales.push_back({5, 1, "Eva", '5'});
    ASSERT_NO_FATAL_FAILURE(
        sellIn(station, {{sales, {}}, {{{1, 2, "Gil", '4'}, {3, 1, "Dora", '1'}}, "UTC+6"}}));

    const PipedRun imported = office({"--importar", station});
    ASSERT_NO_FATAL_FAILURE(expectDone(imported));
    EXPECT_EQ(imported.output, "Importado de \"" + station +
                                   "\": bux1.txt bux2.txt bux3.txt bux4.txt bux5.txt "
                                   "movimientos.csv; 11 movimientos\n");
    for (std::size_t at = 0; at < hostileNames.size(); ++at) {
        if (at == 1) {
            continue;
        }
        const auto rows = base.server().query(
            "SELECT pasajero FROM taquilla.asientos WHERE camion = 'bux1' AND asiento = " +
            std::to_string(at + 1));
        ASSERT_TRUE(rows && rows->size() == 1);
        EXPECT_EQ(rows->front().front(), hostileNames[at]);
    }

    const std::string backup = folder("copia");
    const PipedRun exported = office({"--exportar", backup});
    ASSERT_NO_FATAL_FAILURE(expectDone(exported));
    EXPECT_EQ(exported.output, "Exportado a \"" + backup +
                                   "\": bux1.txt bux2.txt bux3.txt bux4.txt bux5.txt "
                                   "movimientos.csv; 11 movimientos\n");
    for (int route = 1; route <= 5; ++route) {
        EXPECT_EQ(fileIn(backup, busFileName(route)), fileIn(station, busFileName(route)))
            << busFileName(route);
    }
    EXPECT_EQ(fileIn(backup, journalName), fileIn(station, journalName));

    const std::vector<std::string> exportedScreens = screensOf(backup);
    ASSERT_EQ(exportedScreens.size(), 15U);
    // Bus 1's list of sold tickets, with the names as they were typed.
    EXPECT_NE(exportedScreens[2].find("O'Brien"), std::string::npos) << exportedScreens[2];
    EXPECT_NE(exportedScreens[2].find(hostileNames[5]), std::string::npos) << exportedScreens[2];
    EXPECT_EQ(exportedScreens, screensOf(station));
}

TEST_F(TransferTest, VoidedAndUnsavedRecordsStayBehindAndTheRestComesBackWithItsLineEnds) {
    const std::string station = folder("central");
    std::filesystem::create_directory(station);
    const auto write = [&](const std::string& name, const std::string& bytes) {
        writeFile((std::filesystem::path("central") / name).string(), bytes);
    };
    write(busFileName(1), busFileText(20, {{1, 'A', "150", 1, "=cmd|'/C"},
                                           {4, 'N', "75", 1,
                                            "I\xF1"
                                            "aki"}}));
    // A seat a desk held as unreadable stays held.
    write(busFileName(2), busFileText(15, {{7, '?', "0", 2, "?"}}));
    write(busFileName(3), busFileText(10, {{1, 'I', "450", 1, "Dora"}}));
    write(busFileName(4), busFileText(5));
    write(busFileName(5), busFileText(3));
    const std::string kept[] = {
        "1766420000-4242-1,2026-12-22T08:01:00-06:00,ana@pts/3,venta,bux1,1,A,150,\"'=cmd|'/"
        "C\"\r\n",
        "1766420000-4242-2,2026-12-22T08:02:00-06:00,ana@pts/3,venta,bux1,2,E,127.5,Ana\r\n",
        "1766420000-4242-3,2026-12-22T08:03:00-06:00,ana@pts/3,cancelacion,bux1,2,E,127.5,Ana\r\n",
        "1766420100-4300-1,2026-12-22T09:00:00-05:00,luis@pts/4,venta,bux3,1,I,450,Dora",
        "1766420000-4242-6,2026-12-22T12:00:00-06:00,ana@pts/3,venta,bux1,4,N,75,I\xC3\xB1"
        "aki",
    };
    // The sale voided after its save failed, and the one a desk killed before its save left.
    const std::string voided =
        "1766420000-4242-4,2026-12-22T10:00:00-06:00,ana@pts/3,venta,bux4,1,A,3000,Fer\r\n"
        "1766420000-4242-4,2026-12-22T10:00:01-06:00,ana@pts/3,anulacion,bux4,1,A,3000,Fer\r\n";
    const std::string unsaved =
        "1766420100-4300-2,2026-12-22T11:00:00-06:00,luis@pts/4,venta,bux5,2,I,3,Hugo\r\n";
    // An editor's LF, and a last line without its end, which its bus file bears out.
    write(journalName, std::string(journalHeader) + kept[0] + kept[1] + voided + kept[2] + kept[3] +
                           "\n" + unsaved + kept[4]);

    ASSERT_NO_FATAL_FAILURE(expectDone(office({"--importar", station})));
    const std::string backup = folder("copia");
    ASSERT_NO_FATAL_FAILURE(expectDone(office({"--exportar", backup})));
    EXPECT_EQ(fileIn(backup, journalName), std::string(journalHeader) + kept[0] + kept[1] +
                                               kept[2] + kept[3] + "\r\n" + kept[4] + "\r\n");
    for (int route = 1; route <= 5; ++route) {
        EXPECT_EQ(fileIn(backup, busFileName(route)), fileIn(station, busFileName(route)));
    }

    // The close over the base is the close of the copy: the voided and the unsaved sales count
    // in neither.
    const PipedRun inTheCopy =
        harness::runPiped(TAQUILLA_BINARY, {"-C", backup, "--corte", "2026-12-22"}, "");
    const PipedRun onTheBase = office({"--corte", "2026-12-22"});
    EXPECT_EQ(onTheBase.output, inTheCopy.output);
    EXPECT_NE(onTheBase.output.find("bux1   Merida      1   1   0   1   0       1     352.50     "
                                    "127.50     225.00"),
              std::string::npos)
        << onTheBase.output;
    EXPECT_NE(onTheBase.output.find("bux5   campeche    0   0   0   0   0       0       0.00"),
              std::string::npos)
        << onTheBase.output;
}

// A station whose folder the move must refuse, and the words its one line holds.
struct RefusedFolder {
    const char* name;
    std::function<void(const std::filesystem::path& station)> spoil;
    const char* words;
};

void writeBytes(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

const RefusedFolder refusedFolders[] = {
    {"DamagedBusFile",
     [](const std::filesystem::path& station) {
         writeBytes(station / "bux3.txt", "A= 0\nbasura\n");
     },
     "el archivo bux3.txt esta danado"},
    {"BusFileThatIsALink",
     [](const std::filesystem::path& station) {
         std::filesystem::remove(station / "bux2.txt");
         std::filesystem::create_symlink("bux1.txt", station / "bux2.txt");
     },
     "no se pudo leer bux2.txt"},
    {"JournalLineThatIsNoRecord",
     [](const std::filesystem::path& station) {
         writeBytes(station / journalName, std::string(journalHeader) + "esto,no\r\n");
     },
     "movimientos.csv tiene 1 linea que no es un registro"},
    {"NoBusFiles",
     [](const std::filesystem::path& station) {
         for (int route = 1; route <= 5; ++route) {
             std::filesystem::remove(station / busFileName(route));
         }
     },
     "no tiene archivos de camion"},
    {"NewDayLeftHalfDone",
     [](const std::filesystem::path& station) {
         writeBytes(station / "nuevo-dia.pendiente", "archivo/2026-12-22\n");
     },
     "tiene un nuevo dia a medias"},
};

class RefusedImportTest : public TransferTest,
                          public ::testing::WithParamInterface<RefusedFolder> {};

void PrintTo(const RefusedFolder& refused, std::ostream* out) {
    *out << refused.name;
}

TEST_P(RefusedImportTest, LoadsNothing) {
    const std::string station = folder("central");
    ASSERT_NO_FATAL_FAILURE(sellIn(station, {{{{1, 1, "Ana", '1'}}, {}}}));
    GetParam().spoil(station);
    expectRefused(office({"--importar", station}), GetParam().words);
    EXPECT_EQ(movementCount(), "0");
    EXPECT_EQ(base.busText(1), busFileText(busCapacities[0]));
}

INSTANTIATE_TEST_SUITE_P(Transfer, RefusedImportTest, ::testing::ValuesIn(refusedFolders),
                         [](const ::testing::TestParamInfo<RefusedFolder>& param) {
                             return std::string(param.param.name);
                         });

TEST_F(TransferTest, ImportWhileADeskIsOpenInTheFolderIsRefused) {
    const std::string station = folder("central");
    ASSERT_NO_FATAL_FAILURE(sellIn(station, {{{{1, 1, "Ana", '1'}}, {}}}));
    // It would go on selling in the folder, past the copy.
    CTerminal desk;
    desk.start(TAQUILLA_BINARY, {}, station, deskEnvironment);
    ASSERT_TRUE(desk.waitForText(texts::startUpPrompt));
    expectRefused(office({"--importar", station}),
                  "hay taquillas abiertas en la carpeta \"" + station + "\"; no se importo nada");
    EXPECT_EQ(movementCount(), "0");

    desk.sendKeys("\r");
    ASSERT_NO_FATAL_FAILURE(waitForMainMenu(desk));
    desk.sendKeys("6");
    ASSERT_TRUE(desk.waitForText(texts::farewell));
    desk.sendKeys(" ");
    ASSERT_TRUE(desk.waitForExit().has_value());
    ASSERT_NO_FATAL_FAILURE(expectDone(office({"--importar", station})));
    EXPECT_EQ(movementCount(), "1");
}

TEST_F(TransferTest, ImportIntoABaseThatHoldsASaleIsRefused) {
    const std::string station = folder("central");
    ASSERT_NO_FATAL_FAILURE(sellIn(station, {{{{1, 1, "Ana", '1'}}, {}}}));
    ASSERT_NO_FATAL_FAILURE(expectDone(office({"--importar", station})));
    expectRefused(office({"--importar", station}), "la base ya tiene ventas o movimientos");
    EXPECT_EQ(movementCount(), "1");

    // A seat alone, with no movement, is a sale too.
    ASSERT_TRUE(base.server().execute(
        "UPDATE taquilla.asientos SET venta = NULL; DELETE FROM taquilla.movimientos"));
    expectRefused(office({"--importar", station}), "la base ya tiene ventas o movimientos");
    EXPECT_EQ(movementCount(), "0");
}

TEST_F(TransferTest, ExportWritesOnlyIntoAFolderNewOrEmpty) {
    const std::string station = folder("central");
    ASSERT_NO_FATAL_FAILURE(sellIn(station, {{{{1, 1, "Ana", '1'}}, {}}}));
    const std::string before = fileIn(station, busFileName(1));
    expectRefused(office({"--exportar", station}), "no esta vacia");
    EXPECT_EQ(fileIn(station, busFileName(1)), before);

    // A link to an empty folder is not followed.
    std::filesystem::create_directory(pathOf("vacia"));
    std::filesystem::create_directory_symlink("vacia", pathOf("enlace"));
    expectRefused(office({"--exportar", folder("enlace")}), "no se pudo entrar en la carpeta");
    EXPECT_TRUE(std::filesystem::is_empty(pathOf("vacia")));

    // An empty folder takes it, from the office's role, which only reads; a base without
    // movements writes no journal, as a new day leaves.
    ASSERT_TRUE(base.server().execute("CREATE ROLE contadora LOGIN IN ROLE taquilla_oficina"));
    const PipedRun exported = harness::runPiped(
        TAQUILLA_BINARY,
        {"--base", base.server().conninfo("contadora"), "--exportar", folder("vacia")}, "",
        workDir(), {}, harness::milliseconds{30000});
    ASSERT_NO_FATAL_FAILURE(expectDone(exported));
    for (int route = 1; route <= 5; ++route) {
        EXPECT_EQ(fileIn(folder("vacia"), busFileName(route)),
                  busFileText(busCapacities[route - 1]));
    }
    EXPECT_FALSE(fileExists("vacia/movimientos.csv"));
}

} // namespace
