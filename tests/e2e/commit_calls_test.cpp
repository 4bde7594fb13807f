// What a commit asks of the system, from strace: one look at the journal, the bus file read in
// one call, the folder synced through the descriptor the desk locks it with, and that sync done
// before the screen that shows the change goes out, though it runs beside the drawing; after the
// screen, nothing of its own commit wakes the desk again. The record and the bus file's next
// content are synced at once, the content in a file made ahead without a name, and both before
// that file is named and renamed in to make the change.

#include "desk_test_fixture.h"
#include "process_watch.h"

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace {

using harness::CTerminal;

constexpr char traceLog[] = "commit.trace";

struct Commit {
    const char* name;
    bool cancellation;
};

void PrintTo(const Commit& commit, std::ostream* out) {
    *out << commit.name;
}

// Whether the call is name on descriptor, as strace -y writes it with its path or without.
bool callOn(const std::string& call, const std::string& name, const std::string& descriptor) {
    const std::string start = name + "(" + descriptor;
    return call.starts_with(start + "<") || call.starts_with(start + ",");
}

// One line of strace -f: the process or thread, and the call.
struct TracedCall {
    std::string thread;
    std::string call;
};

class CommitCallsTest : public harness::DeskTest, public ::testing::WithParamInterface<Commit> {
protected:
    void SetUp() override {
        DeskTest::SetUp();
        writeEmptyBusFiles();
    }

    void openTracedDesk(const harness::Environment& added = {}) {
        harness::Environment environment = harness::tracedDeskEnvironment();
        for (const auto& [name, value] : added) {
            environment.insert_or_assign(name, value);
        }
        term.start(harness::stracePath,
                   {"-f", "-y", "-s", "64", "-o", traceLog, "-e",
                    "trace=read,write,openat,newfstatat,pread64,fsync,close,rename,linkat",
                    TAQUILLA_BINARY},
                   workDir(), environment);
        ASSERT_TRUE(term.waitForText(texts::startUpPrompt));
        term.sendKeys("\r");
        ASSERT_NO_FATAL_FAILURE(waitForMainMenu());
        ASSERT_NO_FATAL_FAILURE(enterRoute(1));
    }

    // The calls from the read of the last confirmation on; madeAhead gets the descriptor, as
    // strace -y writes it, of the last file made without a name before that read.
    std::vector<TracedCall> callsOfLastCommit(std::string* madeAhead = nullptr) const {
        std::istringstream lines(readFile(traceLog));
        std::vector<TracedCall> calls;
        std::string lastMade;
        std::string makingThread;
        for (std::string line; std::getline(lines, line);) {
            const std::size_t gap = line.find(' ');
            TracedCall traced{
                line.substr(0, gap),
                gap == std::string::npos ? "" : line.substr(line.find_first_not_of(' ', gap))};
            if (callOn(traced.call, "read", "0") &&
                traced.call.find(", \"s\", 1)") != std::string::npos) {
                if (madeAhead != nullptr) {
                    *madeAhead = lastMade;
                }
                calls.clear();
            }
            // Its answer is on its own line, or where its thread resumes it.
            if (traced.call.starts_with("openat(") &&
                traced.call.find("O_TMPFILE") != std::string::npos) {
                makingThread = traced.thread;
            }
            if (traced.thread == makingThread && traced.call.find(" = ") != std::string::npos) {
                makingThread.clear();
                const std::size_t answer = traced.call.rfind(" = ");
                const std::size_t end = traced.call.find('>', answer);
                lastMade = answer == std::string::npos || end == std::string::npos
                               ? ""
                               : traced.call.substr(answer + 3, end + 1 - (answer + 3));
            }
            calls.push_back(std::move(traced));
        }
        return calls;
    }

    void expectEachCommitMakesItsOwnFile(const harness::Environment& refusing);

    // The day's first sale makes the journal; the commit looked at is a later one.
    void commitTwice(const harness::Environment& added = {}) {
        ASSERT_NO_FATAL_FAILURE(openTracedDesk(added));
        ASSERT_NO_FATAL_FAILURE(sellSeat(3, "Ana", '1'));
        if (GetParam().cancellation) {
            term.sendKeys("2");
            ASSERT_TRUE(term.waitForText(texts::seatPrompt));
            term.sendLine("3");
            ASSERT_TRUE(term.waitForText(texts::answerHint));
            term.sendKeys("s");
            const harness::CellPosition cell = harness::seatCell(3);
            ASSERT_TRUE(
                term.waitUntil([&] { return term.text(cell.column, cell.row, 3) == "3 x"; }));
        } else {
            ASSERT_NO_FATAL_FAILURE(sellSeat(4, "Beto", '1'));
        }
        ASSERT_TRUE(term.waitForQuiet(std::chrono::milliseconds(50)));
    }
};

TEST_P(CommitCallsTest, LooksOnceAndSyncsTheFolderBeforeTheScreenShowsIt) {
    ASSERT_NO_FATAL_FAILURE(commitTwice());
    const std::vector<TracedCall> calls = callsOfLastCommit();
    ASSERT_FALSE(calls.empty());
    const std::string desk = calls.front().thread;
    const std::string folder = "<" + std::filesystem::canonical(workDir()).string() + ">";

    int journalLooks = 0;
    std::size_t folderSynced = calls.size();
    std::size_t screenSent = calls.size();
    for (std::size_t at = 0; at < calls.size(); ++at) {
        const std::string& call = calls[at].call;
        if (call.find("stat") != std::string::npos &&
            call.find("\"movimientos.csv\"") != std::string::npos) {
            ++journalLooks;
        }
        EXPECT_FALSE(call.starts_with("openat(AT_FDCWD") &&
                     call.find(", \".\", ") != std::string::npos &&
                     call.find("O_TMPFILE") == std::string::npos)
            << "the folder opened again to sync it: " << call;
        EXPECT_FALSE(call.starts_with("pread64(") && call.find("/bux1.txt>") != std::string::npos &&
                     call.ends_with("= 0"))
            << "a read that found only the end: " << call;
        if (call.starts_with("fsync(") &&
            (call.find(folder + ")") != std::string::npos ||
             call.find(folder + " <unfinished") != std::string::npos) &&
            folderSynced == calls.size()) {
            // Done where its line ends with the answer, else where the thread's resumes it.
            folderSynced = at;
            while (folderSynced < calls.size() &&
                   calls[folderSynced].call.find("= 0") == std::string::npos) {
                ++folderSynced;
                while (folderSynced < calls.size() &&
                       calls[folderSynced].thread != calls[at].thread) {
                    ++folderSynced;
                }
            }
        }
        if (calls[at].thread == desk && callOn(call, "write", "1") && screenSent == calls.size()) {
            screenSent = at;
        }
    }
    EXPECT_EQ(journalLooks, 1);
    // The desk's own commit wakes it no more once its screen is out.
    for (std::size_t at = screenSent; at < calls.size(); ++at) {
        const std::string& call = calls[at].call;
        EXPECT_FALSE(calls[at].thread == desk && call.starts_with("read(") &&
                     call.find("<anon_inode:inotify>") != std::string::npos &&
                     call.find("= -1") == std::string::npos)
            << "woken again by its own commit: " << call;
    }
    ASSERT_LT(screenSent, calls.size()) << "no screen after the commit";
    EXPECT_LT(folderSynced, screenSent) << "the screen went out before the folder was synced";
}

// Where the call begun at `at` gives its answer: on its own line, or where its thread resumes it.
std::size_t answeredAt(const std::vector<TracedCall>& calls, std::size_t at) {
    if (calls[at].call.find("<unfinished") == std::string::npos) {
        return at;
    }
    for (std::size_t later = at + 1; later < calls.size(); ++later) {
        if (calls[later].thread == calls[at].thread &&
            calls[later].call.find("resumed>") != std::string::npos) {
            return later;
        }
    }
    return calls.size();
}

TEST_P(CommitCallsTest, SyncsTheRecordAndTheNewFileTogetherWhileTheScreenIsMadeAndShowsItAfter) {
    ASSERT_NO_FATAL_FAILURE(commitTwice());
    std::string madeAhead;
    const std::vector<TracedCall> calls = callsOfLastCommit(&madeAhead);
    ASSERT_FALSE(calls.empty());
    ASSERT_FALSE(madeAhead.empty()) << "no file made ahead for the commit";
    const std::string desk = calls.front().thread;
    const std::size_t none = calls.size();
    std::size_t fileMade = none;
    std::size_t fileWritten = none;
    std::size_t named = none;
    std::size_t recordWritten = none;
    std::size_t recordSynced = none;
    std::size_t fileSyncStarted = none;
    std::size_t fileSynced = none;
    std::size_t renameStarted = none;
    std::size_t renamed = none;
    std::size_t screenMade = none;
    std::size_t screenSent = none;
    for (std::size_t at = 0; at < calls.size(); ++at) {
        const std::string& call = calls[at].call;
        const bool inMemory = call.find("</memfd:") != std::string::npos;
        const bool onJournal = call.find("/movimientos.csv>") != std::string::npos;
        const bool onNewFile = call.find("(" + madeAhead) != std::string::npos;
        if (call.starts_with("openat(") && call.find("/bux1.txt.tmp-") != std::string::npos &&
            call.find("O_CREAT") != std::string::npos && fileMade == none) {
            fileMade = at;
        } else if (call.starts_with("write(") && onNewFile && fileWritten == none) {
            fileWritten = at;
        } else if (call.starts_with("linkat(") &&
                   call.find("\"bux1.txt.tmp-") != std::string::npos && named == none) {
            named = answeredAt(calls, at);
        } else if (call.starts_with("write(") && onJournal && recordWritten == none) {
            recordWritten = at;
        } else if (call.starts_with("fsync(") && onJournal && recordSynced == none) {
            recordSynced = answeredAt(calls, at);
        } else if (call.starts_with("fsync(") && onNewFile && fileSyncStarted == none) {
            fileSyncStarted = at;
            fileSynced = answeredAt(calls, at);
        } else if (call.starts_with("rename(\"bux1.txt.tmp-") && renamed == none) {
            renameStarted = at;
            renamed = answeredAt(calls, at);
        } else if (calls[at].thread == desk && call.starts_with("write(") && inMemory &&
                   recordWritten != none && renamed == none && screenMade == none) {
            screenMade = at;
        } else if (calls[at].thread == desk && callOn(call, "write", "1") && renamed != none &&
                   screenSent == none) {
            screenSent = at;
        }
    }
    ASSERT_LT(recordSynced, none) << "the record was never synced";
    ASSERT_LT(fileSyncStarted, none) << "the new file was never synced";
    ASSERT_LT(renamed, none) << "the new file was never put in place";
    ASSERT_LT(screenSent, none) << "no screen after the rename";
    // The file was made ahead, so the commit makes none and writes it before the record; the two
    // syncs then run at once, the file's on a thread of its own.
    EXPECT_EQ(fileMade, none) << "a file made during the commit: " << calls[fileMade].call;
    EXPECT_LT(fileWritten, recordWritten);
    EXPECT_NE(calls[fileSyncStarted].thread, desk);
    // Renamed in by the thread that synced it, with no thread woken to do it.
    EXPECT_EQ(calls[renameStarted].thread, calls[fileSyncStarted].thread);
    // Meanwhile the desk makes the screen that shows the change, in memory.
    EXPECT_LT(screenMade, renamed) << "no screen made while the record and the file were synced";
    // A crash can take back neither once the change is made, nor the change once it is seen.
    // Named only once synced, it is never found in the folder half written.
    EXPECT_LT(recordSynced, renamed);
    EXPECT_LT(fileSynced, named);
    EXPECT_LT(named, renamed);
    EXPECT_LT(renamed, screenSent);
}

// The second commit, where the desk cannot make its files ahead: it makes its own under its
// temporary name, and the change is made all the same.
void CommitCallsTest::expectEachCommitMakesItsOwnFile(const harness::Environment& refusing) {
    harness::Environment environment =
        harness::preloading(TAQUILLA_NO_UNNAMED_FILES, harness::tracedDeskEnvironment());
    environment.insert(refusing.begin(), refusing.end());
    ASSERT_NO_FATAL_FAILURE(commitTwice(environment));
    const std::vector<TracedCall> calls = callsOfLastCommit();
    std::size_t fileMade = calls.size();
    std::size_t renamed = calls.size();
    for (std::size_t at = 0; at < calls.size(); ++at) {
        const std::string& call = calls[at].call;
        if (call.starts_with("openat(") && call.find("\"bux1.txt.tmp-") != std::string::npos &&
            call.find("O_CREAT") != std::string::npos && fileMade == calls.size()) {
            fileMade = at;
        } else if (call.starts_with("rename(\"bux1.txt.tmp-") &&
                   answeredAt(calls, at) < calls.size() &&
                   calls[answeredAt(calls, at)].call.ends_with("= 0")) {
            renamed = answeredAt(calls, at);
        }
    }
    EXPECT_LT(fileMade, renamed) << "no file made for the commit";
    EXPECT_LT(renamed, calls.size()) << "the new file was never put in place";
    EXPECT_EQ(readFile("bux1.txt"), GetParam().cancellation
                                        ? harness::busFileText(20)
                                        : harness::busFileText(20, {{3, 'A', "150", 1, "Ana"},
                                                                    {4, 'A', "150", 1, "Beto"}}));
}

// As NFS and older kernels answer.
TEST_P(CommitCallsTest, WhereTheFolderMakesNoUnnamedFilesEachCommitMakesItsOwn) {
    expectEachCommitMakesItsOwnFile({});
}

// As some file systems that make them answer, and a machine without /proc.
TEST_P(CommitCallsTest, WhereUnnamedFilesCannotBeNamedEachCommitMakesItsOwn) {
    expectEachCommitMakesItsOwnFile({{"TAQUILLA_NO_LINKING", "1"}});
}

INSTANTIATE_TEST_SUITE_P(AtTheConfirmation, CommitCallsTest,
                         ::testing::Values(Commit{"Sale", false}, Commit{"Cancellation", true}),
                         [](const ::testing::TestParamInfo<Commit>& param) {
                             return std::string(param.param.name);
                         });

} // namespace
