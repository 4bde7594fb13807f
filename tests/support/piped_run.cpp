/*
 * Runs a program to its end over three pipes, with no terminal, and hands back what it wrote and
 * how it ended. runPiped() forks, then feeds the input and collects both outputs in one poll loop,
 * so that neither side blocks the other on a full pipe. Once both outputs are closed or the
 * deadline has passed, it waits for the child itself and kills it when no time is left. One
 * deadline covers both phases.
 */
#include "piped_run.h"

#include "child_process.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace harness {

namespace {

using std::chrono::steady_clock;

constexpr milliseconds reapInterval{5};

struct Pipe {
    int readEnd = -1;
    int writeEnd = -1;
};

// O_CLOEXEC keeps the pipe ends themselves out of the program; the copies dup2 makes lose the flag
// and stay open. Without it the program would hold the write end of its own input and never see
// end of file.
Pipe makePipe() {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) {
        throw std::system_error(errno, std::generic_category(), "pipe2");
    }
    return Pipe{ends[0], ends[1]};
}

// Leaves -1 behind, which poll ignores, so a closed end can stay in the watched array.
void closeFd(int& fd) {
    if (fd >= 0) {
        close(fd);
        fd = -1;
    }
}

// Rounds down, so less than a millisecond left counts as none.
milliseconds timeLeft(steady_clock::time_point until) {
    return std::max(milliseconds{0},
                    std::chrono::duration_cast<milliseconds>(until - steady_clock::now()));
}

// Reads what is there; false once the writer has closed its end.
bool drain(int fd, std::string& into) {
    char buffer[4096];
    for (;;) {
        const ssize_t count = read(fd, buffer, sizeof buffer);
        if (count > 0) {
            into.append(buffer, static_cast<std::size_t>(count));
        } else if (count < 0 && errno == EINTR) {
            continue;
        } else {
            // EAGAIN means empty for now; end of file and other errors both count as closed.
            return count < 0 && errno == EAGAIN;
        }
    }
}

} // namespace

PipedRun runPiped(const std::string& program, const std::vector<std::string>& args,
                  const std::string& input, const std::string& workDir, const Environment& extraEnv,
                  milliseconds deadline) {
    // A program that stops reading early must fail the test, not kill it with SIGPIPE.
    ::signal(SIGPIPE, SIG_IGN);
    std::vector<std::string> argvTexts{program};
    argvTexts.insert(argvTexts.end(), args.begin(), args.end());
    std::vector<std::string> envTexts = childEnvironment(extraEnv);
    std::vector<char*> argv = pointersTo(argvTexts);
    std::vector<char*> envp = pointersTo(envTexts);

    Pipe toChild = makePipe();
    Pipe fromChild = makePipe();
    Pipe errorsFromChild = makePipe();
    const pid_t child = fork();
    if (child < 0) {
        throw std::system_error(errno, std::generic_category(), "fork");
    }
    if (child == 0) {
        dup2(toChild.readEnd, STDIN_FILENO);
        dup2(fromChild.writeEnd, STDOUT_FILENO);
        dup2(errorsFromChild.writeEnd, STDERR_FILENO);
        execChild(workDir, argv.data(), envp.data());
    }
    // The parent must let go of the child's ends, or its reads would not reach end of file while
    // it held a write end itself.
    closeFd(toChild.readEnd);
    closeFd(fromChild.writeEnd);
    closeFd(errorsFromChild.writeEnd);
    for (const int fd : {toChild.writeEnd, fromChild.readEnd, errorsFromChild.readEnd}) {
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    }

    PipedRun run;
    const auto until = steady_clock::now() + deadline;
    std::size_t written = 0;
    if (input.empty()) {
        closeFd(toChild.writeEnd);
    }
    while ((fromChild.readEnd >= 0 || errorsFromChild.readEnd >= 0) &&
           timeLeft(until).count() > 0) {
        pollfd watched[3] = {{fromChild.readEnd, POLLIN, 0},
                             {errorsFromChild.readEnd, POLLIN, 0},
                             {toChild.writeEnd, POLLOUT, 0}};
        if (poll(watched, 3, static_cast<int>(timeLeft(until).count())) < 0 && errno != EINTR) {
            throw std::system_error(errno, std::generic_category(), "poll");
        }
        if (watched[0].revents != 0 && !drain(fromChild.readEnd, run.output)) {
            closeFd(fromChild.readEnd);
        }
        if (watched[1].revents != 0 && !drain(errorsFromChild.readEnd, run.errors)) {
            closeFd(errorsFromChild.readEnd);
        }
        if (watched[2].revents != 0) {
            const ssize_t count =
                write(toChild.writeEnd, input.data() + written, input.size() - written);
            if (count > 0) {
                written += static_cast<std::size_t>(count);
            }
            // Done, or the program closed its input: either way it sees end of file now.
            if (written == input.size() || (count < 0 && errno == EPIPE)) {
                closeFd(toChild.writeEnd);
            }
        }
    }
    closeFd(toChild.writeEnd);
    closeFd(fromChild.readEnd);
    closeFd(errorsFromChild.readEnd);

    int status = 0;
    for (;;) {
        // The child is looked at before the clock, so one that has already exited keeps its real
        // end even if the deadline went by in the loop above.
        const pid_t reaped = waitpid(child, &status, WNOHANG);
        if (reaped == child) {
            run.end = processEndFrom(status);
            break;
        }
        if (reaped < 0 && errno != EINTR) {
            throw std::system_error(errno, std::generic_category(), "waitpid");
        }
        if (timeLeft(until).count() == 0) {
            kill(child, SIGKILL);
            // This status is dropped on purpose: run.end stays empty to tell that the deadline was
            // missed.
            waitpid(child, &status, 0);
            break;
        }
        std::this_thread::sleep_for(reapInterval);
    }
    return run;
}

} // namespace harness
