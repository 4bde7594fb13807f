#include <array>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <ostream>
#include <poll.h>
#include <signal.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr const char* usageLine = "Uso: taquilla [--help | --version]\n";

// Only guards against a desk that ignored its argument and waits for keys; no case gets near it.
constexpr std::chrono::seconds hangGuard{30};

struct CRunResult {
    int status = -1;
    std::string out;
    std::string err;
    bool hung = false;
};

// A fresh empty folder for one run, removed with whatever the run left in it.
class CScratchFolder {
public:
    CScratchFolder() {
        std::string pattern = (fs::temp_directory_path() / "taquilla-cli-XXXXXX").string();
        if (mkdtemp(pattern.data()) != nullptr) {
            folder = pattern;
        }
    }
    ~CScratchFolder() {
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }
    CScratchFolder(const CScratchFolder&) = delete;
    CScratchFolder& operator=(const CScratchFolder&) = delete;

    const fs::path& path() const { return folder; }

    std::vector<std::string> entries() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder)) {
            names.push_back(entry.path().filename().string());
        }
        return names;
    }

private:
    fs::path folder;
};

// Runs the real program in the folder with its three standard streams on pipes; its input is
// closed at once, as for a script that has nothing to type.
CRunResult runTaquilla(const fs::path& folder, const std::vector<std::string>& arguments) {
    std::vector<std::string> words{TAQUILLA_BINARY};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);

    std::array<int, 2> input{};
    std::array<int, 2> output{};
    std::array<int, 2> errors{};
    CRunResult result;
    if (pipe2(input.data(), O_CLOEXEC) != 0 || pipe2(output.data(), O_CLOEXEC) != 0 ||
        pipe2(errors.data(), O_CLOEXEC) != 0) {
        ADD_FAILURE() << "pipe2 failed";
        return result;
    }
    const pid_t child = fork();
    if (child == 0) {
        if (chdir(folder.c_str()) == 0 && dup2(input[0], STDIN_FILENO) >= 0 &&
            dup2(output[1], STDOUT_FILENO) >= 0 && dup2(errors[1], STDERR_FILENO) >= 0) {
            execv(argv[0], argv.data());
        }
        _exit(127);
    }
    close(input[0]);
    close(input[1]);
    close(output[1]);
    close(errors[1]);

    const auto deadline = std::chrono::steady_clock::now() + hangGuard;
    std::array<pollfd, 2> streams{{{output[0], POLLIN, 0}, {errors[0], POLLIN, 0}}};
    std::array<std::string*, 2> texts{&result.out, &result.err};
    int openStreams = 2;
    while (openStreams > 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            result.hung = true;
            kill(child, SIGKILL);
            break;
        }
        if (poll(streams.data(), streams.size(), static_cast<int>(left.count())) < 0) {
            continue;
        }
        for (std::size_t k = 0; k < streams.size(); ++k) {
            if (streams[k].fd < 0 || streams[k].revents == 0) {
                continue;
            }
            std::array<char, 4096> chunk{};
            const ssize_t got = read(streams[k].fd, chunk.data(), chunk.size());
            if (got > 0) {
                texts[k]->append(chunk.data(), static_cast<std::size_t>(got));
            } else {
                close(streams[k].fd);
                streams[k].fd = -1;
                --openStreams;
            }
        }
    }
    for (const auto& stream : streams) {
        if (stream.fd >= 0) {
            close(stream.fd);
        }
    }
    int waitStatus = 0;
    if (waitpid(child, &waitStatus, 0) == child && WIFEXITED(waitStatus)) {
        result.status = WEXITSTATUS(waitStatus);
    }
    return result;
}

struct CArgumentCase {
    const char* name;
    std::vector<std::string> arguments;
    int status;
    std::vector<std::string> out; // texts standard output must hold; none: it stays empty
    std::vector<std::string> err; // texts standard error must hold; none: it stays empty
};

void PrintTo(const CArgumentCase& row, std::ostream* stream) {
    *stream << row.name;
}

class CArguments : public testing::TestWithParam<CArgumentCase> {};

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

TEST_P(CArguments, AnswerWithoutTouchingTheFolder) {
    const CArgumentCase& row = GetParam();
    CScratchFolder folder;
    ASSERT_FALSE(folder.path().empty()) << "mkdtemp failed";

    const CRunResult run = runTaquilla(folder.path(), row.arguments);

    ASSERT_FALSE(run.hung) << "the desk ran instead of answering; output:\n" << run.out;
    EXPECT_EQ(run.status, row.status);
    expectHolds("standard output", run.out, row.out);
    expectHolds("standard error", run.err, row.err);
    EXPECT_EQ(folder.entries(), std::vector<std::string>{}) << "the run left files behind";
}

INSTANTIATE_TEST_SUITE_P(
    CommandLine, CArguments,
    testing::Values(
        CArgumentCase{"help", {"--help"}, 0, {usageLine, "bux1.txt", "bux5.txt"}, {}},
        CArgumentCase{"version", {"--version"}, 0, {"taquilla " TAQUILLA_VERSION "\n"}, {}},
        CArgumentCase{"unknownLongOption", {"--bogus"}, 2, {}, {usageLine, "\"--bogus\""}},
        CArgumentCase{"shortOption", {"-x"}, 2, {}, {usageLine, "\"-x\""}},
        CArgumentCase{"strayWord", {"hoy"}, 2, {}, {usageLine, "\"hoy\""}},
        CArgumentCase{"wordAfterOption", {"--version", "hoy"}, 2, {}, {usageLine, "\"hoy\""}},
        CArgumentCase{"emptyWord", {""}, 2, {}, {usageLine, "\"\""}}),
    [](const testing::TestParamInfo<CArgumentCase>& testCase) { return testCase.param.name; });

struct CUnwritableRun {
    int status = -1;
    std::string err;
};

// Runs the program with standard output on /dev/full, where every write fails for want of space.
CUnwritableRun runIntoAFullDevice(const std::string& argument) {
    std::string program = TAQUILLA_BINARY;
    std::string word = argument;
    char* argv[] = {program.data(), word.data(), nullptr};
    std::array<int, 2> errors{};
    CUnwritableRun result;
    if (pipe2(errors.data(), O_CLOEXEC) != 0) {
        ADD_FAILURE() << "pipe2 failed";
        return result;
    }
    const pid_t child = fork();
    if (child == 0) {
        const int full = open("/dev/full", O_WRONLY);
        if (full >= 0 && dup2(full, STDOUT_FILENO) >= 0 && dup2(errors[1], STDERR_FILENO) >= 0) {
            execv(argv[0], argv);
        }
        _exit(127);
    }
    close(errors[1]);
    std::array<char, 4096> chunk{};
    for (ssize_t got = 0; (got = read(errors[0], chunk.data(), chunk.size())) > 0;) {
        result.err.append(chunk.data(), static_cast<std::size_t>(got));
    }
    close(errors[0]);
    int waitStatus = 0;
    if (waitpid(child, &waitStatus, 0) == child && WIFEXITED(waitStatus)) {
        result.status = WEXITSTATUS(waitStatus);
    }
    return result;
}

class CUnwritableOutput : public testing::TestWithParam<const char*> {};

TEST_P(CUnwritableOutput, IsReportedOnStandardErrorWithStatusOne) {
    const CUnwritableRun run = runIntoAFullDevice(GetParam());
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(run.err.starts_with("taquilla: ")) << run.err;
    EXPECT_NE(run.err.find("No space left on device"), std::string::npos) << run.err;
}

INSTANTIATE_TEST_SUITE_P(CommandLine, CUnwritableOutput, testing::Values("--help", "--version"),
                         [](const testing::TestParamInfo<const char*>& testCase) {
                             return std::string(testCase.param + 2);
                         });

} // namespace
