// Text the desk reads from the folder and prints (the new-day marker's archive name, an open
// desk's terminal) reaches the terminal as printable ASCII: escape sequences in it cannot set
// the window's title, clear the screen or write to the clipboard.

#include "desk_test_fixture.h"
#include "piped_run.h"

#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/file.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

// An archive name that would retitle the window and clear the screen, and what is shown of it.
constexpr char hostileName[] = "archivo/2025-03-14\x1b]0;pwned\x07\x1b[2J";
constexpr char shownName[] = "archivo/2025-03-14?]0;pwned??[2J";

struct FolderText {
    const char* name;
    enum { markerOfNoArchive, markerOfAnArchive, openDesk } what;
    std::vector<std::string> args;
    std::string expected; // standard error, or standard output when the run succeeds
};

void PrintTo(const FolderText& text, std::ostream* out) {
    *out << text.name;
}

bool printable(const std::string& bytes) {
    for (const char c : bytes) {
        if (c != '\n' && (c < ' ' || c > '~')) {
            return false;
        }
    }
    return true;
}

class FolderTextTest : public harness::DeskTest, public ::testing::WithParamInterface<FolderText> {
protected:
    void SetUp() override {
        DeskTest::SetUp();
        writeEmptyBusFiles();
    }

    void TearDown() override {
        if (registration >= 0) {
            close(registration);
        }
        DeskTest::TearDown();
    }

    // A registration held as an open desk holds it, its terminal field hostile.
    void holdHostileRegistration() {
        writeFile("taquilla.4242.open", "4242 /dev/pts/\x1b]52;c;cHduZWQ=\x07 1766420000\n");
        registration = open(pathOf("taquilla.4242.open").c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(registration, 0);
        ASSERT_EQ(flock(registration, LOCK_EX), 0);
    }

    int registration = -1;
};

TEST_P(FolderTextTest, ReachesTheTerminalAsPrintableAscii) {
    const FolderText& text = GetParam();
    switch (text.what) {
    case FolderText::markerOfNoArchive:
        writeFile("nuevo-dia.pendiente", std::string(hostileName) + "\nbux1.txt\n");
        break;
    case FolderText::markerOfAnArchive:
        fs::create_directories(pathOf(hostileName));
        writeFile(std::string(hostileName) + "/bux1.txt", readFile("bux1.txt"));
        writeFile("nuevo-dia.pendiente", std::string(hostileName) + "\nbux1.txt\n");
        break;
    case FolderText::openDesk:
        ASSERT_NO_FATAL_FAILURE(holdHostileRegistration());
        break;
    }
    const harness::PipedRun run = harness::runPiped(TAQUILLA_BINARY, text.args, " 6 ", workDir());
    ASSERT_TRUE(run.end.has_value());
    EXPECT_TRUE(printable(run.output)) << run.output;
    EXPECT_TRUE(printable(run.errors)) << run.errors;
    const std::string& said = run.end->exitCode == 0 ? run.output : run.errors;
    EXPECT_NE(said.find(text.expected), std::string::npos) << said;
}

INSTANTIATE_TEST_SUITE_P(
    FromTheFolder, FolderTextTest,
    ::testing::Values(FolderText{"MarkerAtDeskStart",
                                 FolderText::markerOfNoArchive,
                                 {},
                                 std::string("taquilla: el nuevo dia de ") + shownName +
                                     " quedo a medias y no se pudo terminar: " + shownName +
                                     " (no es un archivo normal)\n"},
                      FolderText{"MarkerAtNewDay",
                                 FolderText::markerOfNoArchive,
                                 {"--nuevo-dia"},
                                 std::string("taquilla: el nuevo dia de ") + shownName +
                                     " quedo a medias y no se pudo terminar: " + shownName +
                                     " (no es un archivo normal)\n"},
                      FolderText{"ArchiveNameOfAFinishedDay",
                                 FolderText::markerOfAnArchive,
                                 {"--nuevo-dia"},
                                 std::string("el dia anterior esta en ") + shownName + "\n"},
                      FolderText{"TerminalOfAnOpenDesk",
                                 FolderText::openDesk,
                                 {"--taquillas"},
                                 "proceso 4242, terminal /dev/pts/?]52;c;cHduZWQ=?, desde "}),
    [](const ::testing::TestParamInfo<FolderText>& param) { return param.param.name; });

} // namespace
