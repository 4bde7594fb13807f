#pragma once

#include <map>
#include <string>
#include <vector>

namespace harness {

// The environment a program under test starts with: ours, with TERM=xterm-256color and
// LANG=C.UTF-8, without LINES, COLUMNS and LC_ALL, then extraEnv on top.
std::vector<std::string> childEnvironment(const std::map<std::string, std::string>& extraEnv);

// argv or envp for exec: pointers into texts, ending in nullptr.
std::vector<char*> pointersTo(std::vector<std::string>& texts);

// Runs in a forked child: default signal handling, workDir, then the program. Never returns.
[[noreturn]] void execChild(const std::string& workDir, char** argv, char** envp);

} // namespace harness
