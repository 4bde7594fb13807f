#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

// Programs the benchmarks start beside the desk: run to their end with what they cost, or kept
// running with a pipe to their standard input and one from their standard output.
namespace bench {

struct ProgramEnd {
    double milliseconds; // from the fork to the end reaped
    long peakResidentKb; // ru_maxrss, as wait4 answers it
    int status;          // as waitpid answers it
};

// Runs argv in workDir, standard output to outputPath, standard error to ours, and waits for it.
ProgramEnd runProgram(const std::vector<std::string>& argv, const std::string& workDir,
                      const std::string& outputPath = "/dev/null");

class CPipedProgram {
public:
    CPipedProgram(const std::vector<std::string>& argv, const std::string& workDir);
    ~CPipedProgram();
    CPipedProgram(const CPipedProgram&) = delete;
    CPipedProgram& operator=(const CPipedProgram&) = delete;

    pid_t pid() const { return child; }
    // Bytes to its standard input; reads of its standard output, blocking for all of count.
    void send(const std::string& bytes) const;
    std::string receive(std::size_t count) const;
    // Closes its standard input and waits for its end.
    int finish();

private:
    pid_t child = -1;
    int toChild = -1;
    int fromChild = -1;
};

} // namespace bench
