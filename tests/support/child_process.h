#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace harness {

// Variables to set on top of the usual environment; std::nullopt removes one.
using Environment = std::map<std::string, std::optional<std::string>>;

// The environment a program under test starts with: ours, with TERM=xterm-256color and
// LANG=C.UTF-8, without LINES, COLUMNS, LC_ALL, LC_CTYPE and the printer's settings, then
// extraEnv on top.
std::vector<std::string> childEnvironment(const Environment& extraEnv);

// environment with library preloaded into the program. The sanitizers' runtime asks to be loaded
// first, which such a library needs nothing of: their check is turned off, on top of the options
// environment gives them, or else ours.
Environment preloading(const std::string& library, Environment environment = {});

// argv or envp for exec: pointers into texts, ending in nullptr.
std::vector<char*> pointersTo(std::vector<std::string>& texts);

// Runs in a forked child: default signal handling, no core files, workDir, then the program.
// Never returns.
[[noreturn]] void execChild(const std::string& workDir, char** argv, char** envp);

} // namespace harness
