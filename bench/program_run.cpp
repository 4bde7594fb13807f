/*
 * Starts child programs and reaps them, in two ways: run to the end with time, peak memory and
 * status taken, or kept running behind two pipes. Both prepare arguments and environment before
 * the fork, so the child only redirects its descriptors and execs. Both collect the child through
 * the same wait, which yields the raw wait status.
 */
#include "program_run.h"

#include "bench_figures.h"
#include "child_process.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace bench {

namespace {

// A signal can interrupt wait4 before the child has ended, so EINTR starts the wait again. The
// usage pointer may be null when the caller wants only the status.
int reap(pid_t child, rusage* usage) {
    int status = 0;
    while (wait4(child, &status, 0, usage) < 0) {
        if (errno != EINTR) {
            throw std::runtime_error("wait4 failed");
        }
    }
    return status;
}

} // namespace

ProgramEnd runProgram(const std::vector<std::string>& argv, const std::string& workDir,
                      const std::string& outputPath) {
    std::vector<std::string> arguments = argv;
    std::vector<std::string> environment = harness::childEnvironment({});
    std::vector<char*> argumentPointers = harness::pointersTo(arguments);
    std::vector<char*> environmentPointers = harness::pointersTo(environment);
    // The close-on-exec flag applies to this descriptor but not to the copy dup2 makes, so the
    // program keeps its standard output and no spare descriptor.
    const int output = open(outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (output < 0) {
        throw std::runtime_error("cannot open " + outputPath);
    }
    const auto started = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child == 0) {
        dup2(output, STDOUT_FILENO);
        harness::execChild(workDir, argumentPointers.data(), environmentPointers.data());
    }
    // Closed before the fork's result is looked at, so the parent's descriptor is released on
    // failure too.
    close(output);
    if (child < 0) {
        throw std::runtime_error("fork failed");
    }
    rusage usage{};
    const int status = reap(child, &usage);
    return {milliseconds(std::chrono::steady_clock::now() - started), usage.ru_maxrss, status};
}

CPipedProgram::CPipedProgram(const std::vector<std::string>& argv, const std::string& workDir) {
    std::vector<std::string> arguments = argv;
    std::vector<std::string> environment = harness::childEnvironment({});
    std::vector<char*> argumentPointers = harness::pointersTo(arguments);
    std::vector<char*> environmentPointers = harness::pointersTo(environment);
    int input[2];
    int output[2];
    // Without O_CLOEXEC a program started later would inherit these ends, and closing toChild here
    // would no longer give this child its end of input.
    if (pipe2(input, O_CLOEXEC) != 0 || pipe2(output, O_CLOEXEC) != 0) {
        throw std::runtime_error("no pipe for " + argv.front());
    }
    child = fork();
    if (child == 0) {
        dup2(input[0], STDIN_FILENO);
        dup2(output[1], STDOUT_FILENO);
        harness::execChild(workDir, argumentPointers.data(), environmentPointers.data());
    }
    close(input[0]);
    // While the parent held this write end, reading fromChild could never report that the child
    // had ended.
    close(output[1]);
    toChild = input[1];
    fromChild = output[0];
    if (child < 0) {
        throw std::runtime_error("fork failed");
    }
}

CPipedProgram::~CPipedProgram() {
    if (child > 0) {
        // Killed first, since finish() waits without a limit and the child may not stop by itself.
        kill(child, SIGKILL);
        finish();
    }
}

void CPipedProgram::send(const std::string& bytes) const {
    if (write(toChild, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
        throw std::runtime_error("a floor program does not read");
    }
}

std::string CPipedProgram::receive(std::size_t count) const {
    std::string got(count, '\0');
    std::size_t read = 0;
    // A pipe may give less than asked: for 8 bytes, a first read of 5 leaves 3 to be read at
    // offset 5. An interrupted read adds nothing and is tried again.
    while (read < count) {
        const ssize_t now = ::read(fromChild, got.data() + read, count - read);
        if (now <= 0 && !(now < 0 && errno == EINTR)) {
            throw std::runtime_error("a floor program ended early");
        }
        read += now > 0 ? static_cast<std::size_t>(now) : 0;
    }
    return got;
}

int CPipedProgram::finish() {
    if (toChild >= 0) {
        // This must come before the wait, as a child that reads to the end of its input would
        // otherwise never finish.
        close(toChild);
        toChild = -1;
    }
    if (fromChild >= 0) {
        close(fromChild);
        fromChild = -1;
    }
    if (child <= 0) {
        return 0;
    }
    const int status = reap(child, nullptr);
    // Marks the child as reaped, so a second finish() returns 0 and the destructor sends no signal
    // to a process id that may have been reused.
    child = -1;
    return status;
}

} // namespace bench
