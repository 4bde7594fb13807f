// A station's shared folder, used by several clerks of one group: whoever makes a file there,
// and whatever their umask, every other clerk can go on selling.

#include "desk_test_fixture.h"
#include "piped_run.h"

#include <filesystem>
#include <ostream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Starts the desk as separate processes under different user ids, pipes a whole session of keys
// into each, and inspects what it leaves in the work folder. The fixture first hands that folder
// and its bus files to root and the station's group, so a clerk gets in only through the group.
// Each test then lets one user create files, checks their mode and group, and in most cases has
// another clerk sell over them. Every test runs once for each folder kind.
constexpr gid_t stationGroup = 50000;
constexpr uid_t ana = 50001;
constexpr uid_t luis = 50002;

// Runs the program as the user, a clerk of the station's group, with umask 022.
harness::PipedRun runAs(uid_t user, const std::string& workDir,
                        const std::vector<std::string>& args, const std::string& input) {
    const std::string id = std::to_string(user);
    // The clerk's primary group is his own id and the station's group is only supplementary. In a
    // folder without set-group-ID, a new file therefore starts in the clerk's own group. The umask
    // takes group write away as well: 0660 becomes 0640. The shell receives the binary as $0 and
    // args as "$@", and exec makes the exit code the desk's own.
    std::vector<std::string> command = {"--reuid=" + id,
                                        "--regid=" + id,
                                        "--groups=" + std::to_string(stationGroup),
                                        "--",
                                        "/bin/sh",
                                        "-c",
                                        "umask 022; exec \"$0\" \"$@\"",
                                        TAQUILLA_BINARY};
    command.insert(command.end(), args.begin(), args.end());
    return harness::runPiped("setpriv", command, input, workDir);
}

// Sells the seat of bus 1 to the passenger as an adult.
harness::PipedRun sellAs(uid_t user, const std::string& workDir, int seat,
                         const std::string& passenger) {
    // For seat 2 and Luis the keys are " 1s12\nLuis\n1s66 ": a key for the start-up prompt, bus 1,
    // s to enter, 1 to sell, seat, name, 1 for adult, s to confirm, 6 to leave the route, 6 to
    // leave the desk, and a last key.
    return runAs(user, workDir, {}, " 1s1" + std::to_string(seat) + "\n" + passenger + "\n1s66 ");
}

struct FolderKind {
    const char* name;
    mode_t mode;
};

void PrintTo(const FolderKind& kind, std::ostream* out) {
    *out << kind.name;
}

class StationFolderTest : public harness::DeskTest, public testing::WithParamInterface<FolderKind> {
protected:
    void SetUp() override {
        DeskTest::SetUp();
        // Changing owners here and switching users in runAs both need root.
        if (geteuid() != 0) {
            GTEST_SKIP() << "only root can be two clerks of one group";
        }
        writeEmptyBusFiles();
        for (const auto& entry : std::filesystem::directory_iterator(workDir())) {
            ASSERT_EQ(chown(entry.path().c_str(), 0, stationGroup), 0);
            ASSERT_EQ(chmod(entry.path().c_str(), 0660), 0);
        }
        ASSERT_EQ(chown(workDir().c_str(), 0, stationGroup), 0);
        // chmod ignores the umask, so the folder gets exactly the mode under test.
        ASSERT_EQ(chmod(workDir().c_str(), GetParam().mode), 0);
    }

    struct stat statusOf(const std::string& name) const {
        // Zeroed, so that after a failed lstat the callers compare against mode 0 rather than
        // stray memory.
        struct stat status {};
        EXPECT_EQ(lstat(pathOf(name).c_str(), &status), 0) << name;
        return status;
    }

    void expectTheStations(const std::string& name, mode_t mode = 0660) const {
        const struct stat status = statusOf(name);
        // The mask drops the file type but keeps set-group-ID, so 02770 and 0770 count as
        // different.
        EXPECT_EQ(status.st_mode & 07777, mode) << name;
        EXPECT_EQ(status.st_gid, stationGroup) << name;
    }

    // A folder made in the station's folder: searchable where readable, and set-group-ID when
    // the station's folder is.
    mode_t folderMode() const { return 0770 | (GetParam().mode & S_ISGID); }

    void expectSold(uid_t user, int seat, const std::string& passenger) const {
        const harness::PipedRun run = sellAs(user, workDir(), seat, passenger);
        ASSERT_TRUE(run.end.has_value());
        EXPECT_EQ(run.end->exitCode, 0) << run.output << run.errors;
        EXPECT_EQ(run.output.find(texts::saleNotMade), std::string::npos) << run.output;
        // 150 is bus 1's adult price.
        EXPECT_NE(readFile("bux1.txt").find(" A 150 1 " + passenger + "\n"), std::string::npos)
            << readFile("bux1.txt");
    }
};

TEST_P(StationFolderTest, TheJournalOneClerkMakesTheOtherWritesTo) {
    ASSERT_NO_FATAL_FAILURE(expectSold(ana, 2, "Luis"));
    expectTheStations("movimientos.csv");
    expectTheStations("taquilla.lock");
    ASSERT_NO_FATAL_FAILURE(expectSold(luis, 3, "Eva"));
}

TEST_P(StationFolderTest, TheNewDayOneClerkMakesTheNextClerkMakesAgain) {
    ASSERT_NO_FATAL_FAILURE(expectSold(ana, 2, "Luis"));
    const harness::PipedRun first = runAs(ana, workDir(), {"--nuevo-dia"}, "");
    ASSERT_TRUE(first.end.has_value());
    ASSERT_EQ(first.end->exitCode, 0) << first.errors;
    expectTheStations("archivo", folderMode());
    std::string day;
    for (const auto& entry : std::filesystem::directory_iterator(pathOf("archivo"))) {
        day = entry.path().filename().string();
    }
    // Luis must later add a folder beside this one, inside an archive folder that Ana owns.
    expectTheStations("archivo/" + day, folderMode());
    expectTheStations("archivo/" + day + "/movimientos.csv");

    ASSERT_NO_FATAL_FAILURE(expectSold(luis, 3, "Eva"));
    const harness::PipedRun second = runAs(luis, workDir(), {"--nuevo-dia"}, "");
    ASSERT_TRUE(second.end.has_value());
    EXPECT_EQ(second.end->exitCode, 0) << second.errors;
    // A second new day under the same name gets the suffix .1 instead of replacing the first.
    EXPECT_TRUE(std::filesystem::is_directory(pathOf("archivo/" + day + ".1"))) << second.output;
}

TEST_P(StationFolderTest, TheJournalRootMakesEveryClerkWritesTo) {
    // Runs without setpriv, so the journal's creator is root and no clerk owns it.
    const harness::PipedRun run =
        harness::runPiped("/bin/sh", {"-c", "umask 022; exec \"$0\"", TAQUILLA_BINARY},
                          " 1s12\nLuis\n1s66 ", workDir());
    ASSERT_TRUE(run.end.has_value());
    expectTheStations("movimientos.csv");
    ASSERT_NO_FATAL_FAILURE(expectSold(luis, 3, "Eva"));
}

TEST_P(StationFolderTest, ABusFileMadeAgainIsTheStations) {
    // The sale is on bus 1, yet the desk also makes bus 3's missing file again.
    std::filesystem::remove(pathOf("bux3.txt"));
    const harness::PipedRun run = sellAs(ana, workDir(), 2, "Luis");
    ASSERT_TRUE(run.end.has_value());
    expectTheStations("bux3.txt");
}

INSTANTIATE_TEST_SUITE_P(Shared, StationFolderTest,
                         testing::Values(FolderKind{"SetGroupIdFolder", 02770},
                                         FolderKind{"PlainGroupFolder", 0770}),
                         [](const testing::TestParamInfo<FolderKind>& kind) {
                             return kind.param.name;
                         });

} // namespace
