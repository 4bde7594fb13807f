/*
 * Runs CBusStorage on real files in a test folder and checks both its answers and what is left on
 * disk. What load finds decides whether a later save may go ahead: a missing, whole or copied
 * damaged file allows it, while a file that could not be read or copied blocks it. Save also looks
 * at the entry again by itself, so a link put there after a good load is refused too. The
 * remaining tests cover the sweep of leftover temporary files and the wording of problems.
 */
#include "bus/bus.h"
#include "bus_file_samples.h"
#include "folder_fixture.h"
#include "folder_lock.h"
#include "storage.h"
#include "stream_capture.h"

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace bus;
using namespace store;

namespace {

namespace fs = std::filesystem;

// No seat is free here although the five counts are 0: a bus with an unknown file must not offer a
// seat that may already be sold.
constexpr char allHeld[] = "A= 0\nE= 0\nM= 0\nN= 0\nI= 0\n"
                           "1 ? 0 2 ?\n2 ? 0 2 ?\n3 ? 0 2 ?\n";

std::string saved(const CBus& bus) {
    std::ostringstream out;
    bus.save(out);
    return out.str();
}

class StorageTest : public FolderTest {
protected:
    CCoutCapture capture;
    CFolderLock folder;
    // Built from the lock, so folder has to be declared above it.
    CBusStorage storage{folder};
};

TEST_F(StorageTest, SaveWritesTheWholeFileAndLeavesNoTemporaryBehind) {
    // With this mask a new file's 0666 becomes 0644, whatever mask the user runs with. The mask
    // belongs to the whole process, so it is put back before the mode is checked.
    const mode_t previousMask = umask(022);
    CBus bus("bux5", "campeche", 3);
    EXPECT_FALSE(storage.exists(bus));
    EXPECT_FALSE(storage.save(bus));
    umask(previousMask);
    EXPECT_EQ(contentOf("bux5.txt"), threeFreeSeats);
    EXPECT_EQ(modeOf("bux5.txt"), 0644u);
    EXPECT_EQ(entries(), Names{"bux5.txt"});
    EXPECT_TRUE(storage.exists(bus));
}

TEST_F(StorageTest, SaveKeepsTheModeOfTheFileItReplaces) {
    writeFile("bux5.txt", anaAsStudent);
    chmod("bux5.txt", 0600);
    CBus bus("bux5", "campeche", 3);
    EXPECT_FALSE(storage.save(bus));
    EXPECT_EQ(contentOf("bux5.txt"), threeFreeSeats);
    EXPECT_EQ(modeOf("bux5.txt"), 0600u);
}

TEST_F(StorageTest, MissingFileLeavesTheBusAsItWas) {
    CBus bus("bux5", "campeche", 3);
    // A sale is put in first, so a load that emptied the bus for want of a file would show.
    std::istringstream sold(anaAsStudent);
    ASSERT_TRUE(bus.load(sold));
    const LoadReport report = storage.load(bus);
    EXPECT_EQ(report.outcome, LoadOutcome::missing);
    EXPECT_EQ(saved(bus), anaAsStudent);
    EXPECT_TRUE(storage.canSave(bus));
    EXPECT_EQ(entries(), Names{});
}

TEST_F(StorageTest, WholeFileLoads) {
    writeFile("bux5.txt", anaAsStudent);
    CBus bus("bux5", "campeche", 3);
    const LoadReport report = storage.load(bus);
    EXPECT_EQ(report.outcome, LoadOutcome::loaded);
    EXPECT_EQ(saved(bus), anaAsStudent);
    EXPECT_EQ(entries(), Names{"bux5.txt"});
}

TEST_F(StorageTest, DamagedFileIsCopiedWithItsModeWithoutReplacingAnEarlierCopy) {
    // The first text breaks off within the counts, the second has them all but bad seat lines;
    // being different, they show which load made which copy.
    constexpr char firstDamage[] = "A= 0\nE= 1\nM=";
    constexpr char secondDamage[] = "A= 0\nE= 1\nM= 0\nN= 0\nI= 0\n1 x 0 0 x\n2 E 8.5 1 \n";
    CBus bus("bux5", "campeche", 3);

    writeFile("bux5.txt", firstDamage);
    chmod("bux5.txt", 0600);
    const LoadReport first = storage.load(bus);
    EXPECT_EQ(first.outcome, LoadOutcome::damaged);
    EXPECT_EQ(first.copyName, "bux5.txt.damaged");
    EXPECT_EQ(modeOf("bux5.txt.damaged"), 0600u) << "a private file's copy must stay private";

    writeFile("bux5.txt", secondDamage);
    const LoadReport second = storage.load(bus);
    EXPECT_EQ(second.outcome, LoadOutcome::damaged);
    EXPECT_EQ(second.copyName, "bux5.txt.damaged.1");

    EXPECT_EQ(contentOf("bux5.txt.damaged"), firstDamage);
    EXPECT_EQ(contentOf("bux5.txt.damaged.1"), secondDamage);
    EXPECT_EQ(contentOf("bux5.txt"), secondDamage);
    EXPECT_EQ(entries(), (Names{"bux5.txt", "bux5.txt.damaged", "bux5.txt.damaged.1"}));
    // Once copied, the damaged file may be replaced.
    EXPECT_TRUE(storage.canSave(bus));
    EXPECT_FALSE(storage.save(bus));
}

TEST_F(StorageTest, DamagedFileWhoseCopyCannotBeMadeIsNeverSavedOver) {
    constexpr char damage[] = "A= 0\nE= 1\nM=";
    writeFile("bux5.txt", damage);
    // Every name a copy could take is taken.
    writeFile("bux5.txt.damaged", "");
    // With the plain name and the numbers 1 to 999 that makes 1000 names taken; the bus file
    // itself brings the folder to the 1001 entries checked below.
    for (int number = 1; number < 1000; ++number) {
        writeFile("bux5.txt.damaged." + std::to_string(number), "");
    }
    CBus bus("bux5", "campeche", 3);
    const LoadReport report = storage.load(bus);
    EXPECT_EQ(report.outcome, LoadOutcome::damaged);
    EXPECT_EQ(report.copyName, "");
    EXPECT_FALSE(storage.canSave(bus));
    EXPECT_EQ(storage.save(bus).kind, FileProblem::damagedNotCopied);
    EXPECT_EQ(contentOf("bux5.txt"), damage);
    EXPECT_EQ(entries().size(), 1001u) << "a temporary copy was left behind";
}

// Entries in a bus file's place that are not a regular file of the folder's own.
struct FolderShape {
    const char* what;
    void (*make)(const std::string& outsideFile);
};

// A dangling link has its own row because opening it to create a file would make its target, and a
// fifo because a plain open for reading waits until someone opens it to write.
const FolderShape notRegularShapes[] = {
    {"a link to a file outside",
     [](const std::string& outsideFile) { fs::create_symlink(outsideFile, "bux5.txt"); }},
    {"a dangling link",
     [](const std::string& outsideFile) {
         fs::create_symlink(outsideFile + ".nothing", "bux5.txt");
     }},
    {"a folder", [](const std::string&) { mkdir("bux5.txt", 0755); }},
    {"a fifo", [](const std::string&) { mkfifo("bux5.txt", 0644); }},
};

TEST_F(StorageTest, EntryThatIsNotARegularFileIsNeitherReadNorCopiedNorReplaced) {
    for (const FolderShape& shape : notRegularShapes) {
        SCOPED_TRACE(shape.what);
        const std::string outsideFile = outside("private.txt");
        // The target is a good bus file, so a load that followed the link would succeed and show
        // its contents instead of allHeld.
        writeFile(outsideFile, anaAsStudent);
        chmod(outsideFile.c_str(), 0600);
        shape.make(outsideFile);
        const fs::file_status before = fs::symlink_status("bux5.txt");

        // A new storage for each shape, so no load of an earlier shape has a say in canSave.
        CBusStorage fresh(folder);
        CBus bus("bux5", "campeche", 3);
        const LoadReport report = fresh.load(bus);
        EXPECT_EQ(report.outcome, LoadOutcome::unusable);
        EXPECT_EQ(report.problem.kind, FileProblem::notRegularFile);
        EXPECT_EQ(saved(bus), allHeld) << "a bus whose file is unknown showed free seats";
        EXPECT_FALSE(fresh.canSave(bus));
        EXPECT_EQ(fresh.save(bus).kind, FileProblem::notRegularFile);
        EXPECT_FALSE(fresh.exists(bus));

        EXPECT_EQ(entries(), Names{"bux5.txt"}) << "something was copied or left behind";
        EXPECT_EQ(fs::symlink_status("bux5.txt").type(), before.type());
        EXPECT_EQ(contentOf(outsideFile), anaAsStudent);
        EXPECT_FALSE(fs::exists(outsideFile + ".nothing"));
        fs::remove("bux5.txt");
        fs::remove(outsideFile);
    }
}

TEST_F(StorageTest, SaveNeverReplacesALinkPutInTheFilesPlaceAfterTheLoad) {
    writeFile("bux5.txt", anaAsStudent);
    const std::string outsideFile = outside("other-folder-bux5.txt");
    // Differs from what the bus loads, so a save written through the link would change it.
    writeFile(outsideFile, threeFreeSeats);
    CBus bus("bux5", "campeche", 3);
    ASSERT_EQ(storage.load(bus).outcome, LoadOutcome::loaded);
    fs::remove("bux5.txt");
    fs::create_symlink(outsideFile, "bux5.txt");

    EXPECT_EQ(storage.save(bus).kind, FileProblem::notRegularFile);
    EXPECT_TRUE(fs::is_symlink("bux5.txt"));
    EXPECT_EQ(contentOf(outsideFile), threeFreeSeats);
    EXPECT_EQ(entries(), Names{"bux5.txt"});
}

// Runs out of file descriptors, for as long as it lives: every open fails with EMFILE.
class CNoFreeDescriptors {
public:
    CNoFreeDescriptors() {
        // dup hands out free descriptors until it fails at the limit; it needs descriptor 0 open,
        // or it would fail at once and take none.
        for (int descriptor = dup(0); descriptor >= 0; descriptor = dup(0)) {
            taken.push_back(descriptor);
        }
    }
    ~CNoFreeDescriptors() {
        for (const int descriptor : taken) {
            close(descriptor);
        }
    }
    // A copy would close the same descriptors a second time, perhaps after they had been given to
    // other files.
    CNoFreeDescriptors(const CNoFreeDescriptors&) = delete;
    CNoFreeDescriptors& operator=(const CNoFreeDescriptors&) = delete;

private:
    std::vector<int> taken;
};

TEST_F(StorageTest, FileThatCannotBeOpenedForWantOfDescriptorsIsNotTakenForDamage) {
    writeFile("bux5.txt", anaAsStudent);
    // A low limit keeps the descriptors taken few.
    rlimit usual{};
    getrlimit(RLIMIT_NOFILE, &usual);
    rlimit low = usual;
    // Only the soft limit is lowered, so an ordinary user can raise it back afterwards.
    low.rlim_cur = 64;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
    CBus bus("bux5", "campeche", 3);
    LoadReport report{};
    {
        // Lives just for the load: the checks after it need descriptors to read the file and list
        // the folder.
        const CNoFreeDescriptors exhausted;
        report = storage.load(bus);
    }
    setrlimit(RLIMIT_NOFILE, &usual);
    EXPECT_EQ(report.outcome, LoadOutcome::unusable);
    EXPECT_EQ(report.problem.kind, FileProblem::systemError);
    EXPECT_EQ(report.problem.error, EMFILE);
    EXPECT_EQ(reasonText(report.problem), "hay demasiados archivos abiertos");
    EXPECT_FALSE(storage.canSave(bus));
    EXPECT_EQ(entries(), Names{"bux5.txt"}) << "an intact file was copied as damaged";
    EXPECT_EQ(contentOf("bux5.txt"), anaAsStudent);
}

TEST_F(StorageTest, SweepRemovesOnlyTheLeftoversOfAnInterruptedSaveOrCopy) {
    // Among the kept are another bus's temporary file and names whose ending after tmp- is not six
    // letters or digits: notes has five, notes.old nine. The ones swept have six, as a1B2c3.
    const Names kept = {"bux4.txt.tmp-a1B2c3", "bux5.txt", "bux5.txt.damaged", "bux5.txt.tmp-notes",
                        "bux5.txt.tmp-notes.old"};
    for (const std::string& name : kept) {
        writeFile(name, "kept");
    }
    writeFile("bux5.txt.tmp-a1B2c3", "A= 0\n");
    writeFile("bux5.txt.tmp-zzzzzz", "");
    const std::string outsideFile = outside("target");
    writeFile(outsideFile, "kept");
    // Its name fits a leftover, so the link goes, but the file it points to must stay.
    fs::create_symlink(outsideFile, "bux5.txt.tmp-LnK123");
    CBus bus("bux5", "campeche", 3);
    storage.sweepTemporaryFiles(bus);
    EXPECT_EQ(entries(), kept);
    EXPECT_EQ(contentOf(outsideFile), "kept") << "the sweep went through a link";
}

// Every reason the clerk may read, in the desk's words or the library's.
struct ReasonCase {
    FileProblem problem;
    const char* text;
};

// Both EACCES and EPERM read as a lack of permission, while EISDIR shows a code without words of
// the desk's own, which gets the library's text.
const ReasonCase reasonCases[] = {
    {FileProblem::fromErrno(ENOSPC), "no queda espacio en el disco"},
    {FileProblem::fromErrno(EACCES), "no hay permiso"},
    {FileProblem::fromErrno(EPERM), "no hay permiso"},
    {FileProblem::fromErrno(EROFS), "el disco es de solo lectura"},
    {FileProblem::fromErrno(EDQUOT), "se excedio la cuota del disco"},
    {FileProblem::fromErrno(EIO), "error de entrada/salida"},
    {FileProblem::fromErrno(EISDIR), "Is a directory"},
    {FileProblem::ofKind(FileProblem::notRegularFile), "no es un archivo normal"},
    {FileProblem::ofKind(FileProblem::damagedNotCopied),
     "no se pudo guardar una copia del archivo da\xF1"
     "ado"},
};

TEST(FileProblemTest, ReasonsAreTheClerksWordsOrTheLibrarys) {
    for (const ReasonCase& reason : reasonCases) {
        EXPECT_EQ(reasonText(reason.problem), reason.text);
    }
    // A FileProblem as first made is false, meaning no problem; the tests above read save's answer
    // this way.
    EXPECT_FALSE(FileProblem{});
}

} // namespace
