#pragma once

#include "terminal.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace harness {

// An end-to-end test: a fresh working directory of its own and a terminal of 80x25 to run a
// program in. At the test's first failure the screen is printed as it stands then.
class TerminalTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    const std::string& workDir() const { return directory; }
    std::filesystem::path pathOf(const std::string& name) const;
    void writeFile(const std::string& name, const std::string& bytes) const;
    std::string readFile(const std::string& name) const;
    bool fileExists(const std::string& name) const;

    // Starts the desk itself in the working directory, with deskEnvironment.
    void startDesk(const std::vector<std::string>& args = {});

    CTerminal term;
    // What the desk's environment adds to or removes from the usual one (the locale, TERM).
    Environment deskEnvironment;

private:
    std::string directory;
    ::testing::TestEventListener* screenOnFailure = nullptr;
};

} // namespace harness
