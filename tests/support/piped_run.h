#pragma once

#include "child_process.h"
#include "process_end.h"
#include "terminal.h"

#include <optional>
#include <string>
#include <vector>

namespace harness {

struct PipedRun {
    std::string output;            // standard output, byte for byte
    std::string errors;            // standard error
    std::optional<ProcessEnd> end; // nullopt when it had to be killed at the deadline
};

// Runs program without a terminal, as a script would: input is all of its standard input, then
// end of file. The environment is the one CTerminal::start gives.
PipedRun runPiped(const std::string& program, const std::vector<std::string>& args,
                  const std::string& input, const std::string& workDir = ".",
                  const Environment& extraEnv = {}, milliseconds deadline = defaultDeadline);

} // namespace harness
