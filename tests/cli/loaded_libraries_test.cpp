// libpq and libcups, and the libraries they bring, are mapped only by a run that reaches a base or
// a printer: the dynamic loader's own trace of a short command, the maps of a running desk.

#include "desk_test_fixture.h"
#include "piped_run.h"

#include <fstream>
#include <gtest/gtest.h>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using harness::PipedRun;
using harness::runPiped;

constexpr char libpq[] = "libpq.so.5";
constexpr char libcups[] = "libcups.so.2";

// Under LD_DEBUG=files the loader names on standard error every library it maps, at the start
// and through dlopen alike: "file=libpq.so.5 [0];  dynamically loaded by ...".
bool traceMaps(const std::string& trace, const std::string& soname) {
    return trace.find("file=" + soname + " [") != std::string::npos;
}

struct LoadingCase {
    const char* name;
    std::vector<std::string> arguments;
    bool mapsLibpq;
    bool mapsLibcups;
};

void PrintTo(const LoadingCase& row, std::ostream* stream) {
    *stream << row.name;
}

class LoadedLibrariesTest : public harness::DeskTest,
                            public testing::WithParamInterface<LoadingCase> {};

TEST_P(LoadedLibrariesTest, OnlyARunThatReachesABaseOrAPrinterMapsItsLibrary) {
    const LoadingCase& row = GetParam();
    writeEmptyBusFiles();
    const PipedRun run =
        runPiped(TAQUILLA_BINARY, row.arguments, "", workDir(), {{"LD_DEBUG", "files"}});
    ASSERT_TRUE(run.end.has_value());
    // A trace that names the C library is the loader's: an empty one would prove nothing.
    ASSERT_TRUE(traceMaps(run.errors, "libc.so.6")) << run.errors;
    EXPECT_EQ(traceMaps(run.errors, libpq), row.mapsLibpq) << run.errors;
    EXPECT_EQ(traceMaps(run.errors, libcups), row.mapsLibcups) << run.errors;
}

INSTANTIATE_TEST_SUITE_P(
    Runs, LoadedLibrariesTest,
    testing::Values(LoadingCase{"Version", {"--version"}, false, false},
                    LoadingCase{"CloseOfAFolder", {"--corte"}, false, false},
                    LoadingCase{
                        "CloseOfAFolderAsCsv", {"--corte", "--csv", "2026-12-22"}, false, false},
                    LoadingCase{"DesksOfAFolder", {"--taquillas"}, false, false},
                    LoadingCase{"PassengerListOnScreen", {"--pasajeros", "bux1"}, false, false},
                    LoadingCase{"DesksOfABase",
                                {"--base", "host=/nonexistent dbname=taquilla", "--taquillas"},
                                true,
                                false},
                    LoadingCase{"PassengerListPrinted",
                                {"--impresora", "boletos", "--pasajeros", "bux1"},
                                false,
                                true}),
    [](const testing::TestParamInfo<LoadingCase>& testCase) {
        return std::string(testCase.param.name);
    });

std::string mapsOf(pid_t pid) {
    std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
    std::ostringstream text;
    text << maps.rdbuf();
    return text.str();
}

TEST_F(LoadedLibrariesTest, DeskWithoutAPrinterThatSellsMapsNeither) {
    writeEmptyBusFiles();
    ASSERT_NO_FATAL_FAILURE(openDesk());
    ASSERT_NO_FATAL_FAILURE(enterRoute(1));
    ASSERT_NO_FATAL_FAILURE(sellSeat(2, "Luis", '1'));
    const std::string maps = mapsOf(term.pid());
    ASSERT_NE(maps.find("/libncursesw.so.6"), std::string::npos) << maps;
    EXPECT_EQ(maps.find("/libpq.so"), std::string::npos) << maps;
    EXPECT_EQ(maps.find("/libcups.so"), std::string::npos) << maps;
    EXPECT_EQ(maps.find("/libgnutls.so"), std::string::npos) << maps;
    ASSERT_NO_FATAL_FAILURE(leaveDesk());
}

} // namespace
