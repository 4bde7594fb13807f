// The office's commands over the base say exactly what they say over the folder: the same sales
// and cancellations made by the real desk on each store, then every command's output and status
// compared byte for byte.

#include "base_station.h"
#include "desk_session.h"
#include "desk_test_fixture.h"
#include "piped_run.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>
#include <regex>
#include <string>
#include <vector>

namespace {

using harness::CTerminal;
using harness::Environment;
using harness::PipedRun;
using harness::Session;

struct OfficeCase {
    const char* name;
    std::vector<Session> sessions;
    // A desk stays open while the commands run.
    bool deskOpen;
    std::vector<std::vector<std::string>> commands;
};

// A failure names the case, not its bytes.
void PrintTo(const OfficeCase& officeCase, std::ostream* out) {
    *out << officeCase.name;
}

// What a command said.
struct Said {
    std::string output;
    std::string errors;
    int status;
};

// A listed desk's process, terminal and start differ from one run to the next.
std::string withoutDeskIdentity(const std::string& text) {
    static const std::regex desk("proceso [0-9]+, terminal [^,]+, desde [0-9: -]+");
    return std::regex_replace(text, desk, "proceso P, terminal T, desde D");
}

class OfficeOverBothStores : public harness::DeskTest,
                             public ::testing::WithParamInterface<OfficeCase> {
protected:
    void SetUp() override {
        DeskTest::SetUp();
        base.makeOrSkip();
    }

    // Runs the case's sessions, then its commands, on the store the environment names.
    void runCase(const std::string& folder, const Environment& environment,
                 std::vector<Said>& said) {
        for (const Session& session : GetParam().sessions) {
            Environment sessionEnvironment = environment;
            if (!session.timeZone.empty()) {
                sessionEnvironment["TZ"] = session.timeZone;
            }
            const PipedRun run =
                harness::runPiped(TAQUILLA_BINARY, {}, keysOf(session), folder, sessionEnvironment);
            ASSERT_TRUE(run.end.has_value());
            ASSERT_EQ(run.end->exitCode, 0) << run.errors;
        }
        std::unique_ptr<CTerminal> desk;
        if (GetParam().deskOpen) {
            desk = std::make_unique<CTerminal>();
            deskEnvironment = environment;
            ASSERT_NO_FATAL_FAILURE(openDesk(*desk));
        }
        for (const std::vector<std::string>& command : GetParam().commands) {
            const PipedRun run = harness::runPiped(TAQUILLA_BINARY, command, "", folder,
                                                   environment, harness::milliseconds{30000});
            ASSERT_TRUE(run.end.has_value());
            if (desk && command.front() == "--taquillas") {
                EXPECT_NE(run.output.find("proceso " + std::to_string(desk->pid()) + ","),
                          std::string::npos)
                    << run.output;
            }
            said.push_back({withoutDeskIdentity(run.output), run.errors, run.end->exitCode});
        }
        if (desk) {
            ASSERT_NO_FATAL_FAILURE(enterRoute(*desk, 1));
            ASSERT_NO_FATAL_FAILURE(leaveDesk(*desk));
        }
    }

    harness::CBaseStation base;
};

TEST_P(OfficeOverBothStores, SayWhatTheFolderSays) {
    writeEmptyBusFiles();
    std::vector<Said> inTheFolder;
    ASSERT_NO_FATAL_FAILURE(runCase(workDir(), {}, inTheFolder));

    const std::string elsewhere = (std::filesystem::path(workDir()) / "otra").string();
    std::filesystem::create_directory(elsewhere);
    std::vector<Said> onTheBase;
    ASSERT_NO_FATAL_FAILURE(runCase(elsewhere, {{"TAQUILLA_BASE", base.conninfo()}}, onTheBase));
    EXPECT_TRUE(std::filesystem::is_empty(elsewhere));

    ASSERT_EQ(onTheBase.size(), inTheFolder.size());
    for (std::size_t at = 0; at < inTheFolder.size(); ++at) {
        SCOPED_TRACE(::testing::PrintToString(GetParam().commands[at]));
        EXPECT_EQ(onTheBase[at].output, inTheFolder[at].output);
        EXPECT_EQ(onTheBase[at].errors, inTheFolder[at].errors);
        EXPECT_EQ(onTheBase[at].status, inTheFolder[at].status);
        // A command that answered said something: two stores equally silent prove nothing.
        EXPECT_FALSE(inTheFolder[at].output.empty() && inTheFolder[at].errors.empty());
    }
}

const Session morning{{{1, 1, "Ana", '1'},
                       {1, 2, "Beto", '2'},
                       {1, 3, "Caro", '3'},
                       {2, 1, "Dora", '4'},
                       {5, 1, "Eva", '5'},
                       {1, 2, "Beto"}},
                      {}};
// A window six hours behind, whose records carry their own offset.
const Session westernWindow{{{3, 4, "Fito", '1'}, {1, 1, "Ana"}, {1, 1, "Gil", '2'}}, "UTC+6"};

const OfficeCase officeCases[] = {
    {"CloseOfADay",
     {morning, westernWindow},
     false,
     {{"--corte"}, {"--corte", "--csv"}, {"--corte", "2020-01-01"}, {"--csv", "--corte"}}},
    {"NewDayPutsTheDayAwayAndItsCloseStillCounts",
     {morning, westernWindow},
     false,
     {{"--nuevo-dia"}, {"--corte"}, {"--corte", "--csv"}, {"--nuevo-dia"}, {"--corte"}}},
    {"NewDayAfterASecondDayOfSales",
     {morning, {{{4, 1, "Hugo", '1'}}, {}}},
     false,
     {{"--nuevo-dia"}, {"--nuevo-dia"}, {"--corte", "--csv"}}},
    {"StationWithoutSales", {}, false, {{"--corte"}, {"--nuevo-dia"}, {"--corte", "--csv"}}},
    {"NewDayRefusedWhileADeskIsOpen",
     {morning},
     true,
     {{"--nuevo-dia"}, {"--taquillas"}, {"--corte"}}},
};

INSTANTIATE_TEST_SUITE_P(Office, OfficeOverBothStores, ::testing::ValuesIn(officeCases),
                         [](const ::testing::TestParamInfo<OfficeCase>& param) {
                             return std::string(param.param.name);
                         });

} // namespace
