/*
 * Gives each test a directory and a listener that shows its terminal's screen on failure. SetUp
 * makes both, the file helpers and startDesk work inside that directory, and TearDown undoes both.
 * The fixture must therefore be set up before a path is asked for.
 */
#include "terminal_test_fixture.h"

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>

namespace harness {

namespace {

// Prints the screen at the first failed assertion, before the test goes on and ends the program.
class CScreenOnFailure : public ::testing::EmptyTestEventListener {
public:
    explicit CScreenOnFailure(const CTerminal& watched) : terminal(watched) {}

    // Failures of EXPECT and ASSERT both count; after the first, shown stays true and later ones
    // print nothing.
    void OnTestPartResult(const ::testing::TestPartResult& result) override {
        if (result.failed() && !shown) {
            shown = true;
            std::cout << terminal.screenDump() << std::flush;
        }
    }

private:
    const CTerminal& terminal;
    bool shown = false;
};

} // namespace

void TerminalTest::SetUp() {
    const std::filesystem::path base = std::filesystem::temp_directory_path();
    std::string pattern = (base / "taquilla-e2e-XXXXXX").string();
    // mkdtemp replaces the X's in place, so pattern then holds the real directory name.
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("cannot make a temporary directory in " + base.string());
    }
    directory = pattern;
    // Append hands the listener to gtest, which would keep it for the tests that follow.
    screenOnFailure = new CScreenOnFailure(term);
    ::testing::UnitTest::GetInstance()->listeners().Append(screenOnFailure);
}

void TerminalTest::TearDown() {
    // Release gives ownership back, hence the delete. It must happen before term is destroyed,
    // because the listener holds a reference to it.
    delete ::testing::UnitTest::GetInstance()->listeners().Release(screenOnFailure);
    std::error_code ignored;
    std::filesystem::remove_all(directory, ignored);
}

std::filesystem::path TerminalTest::pathOf(const std::string& name) const {
    return std::filesystem::path(directory) / name;
}

void TerminalTest::writeFile(const std::string& name, const std::string& bytes) const {
    std::ofstream file(pathOf(name), std::ios::binary);
    file << bytes;
    // Flushing first brings out errors of buffered writes; a failed open ends here too.
    if (!file.flush()) {
        throw std::runtime_error("cannot write " + pathOf(name).string());
    }
}

std::string TerminalTest::readFile(const std::string& name) const {
    std::ifstream file(pathOf(name), std::ios::binary);
    if (!file) {
        throw std::runtime_error("cannot read " + pathOf(name).string());
    }
    std::ostringstream bytes;
    // An empty file sets the fail bit on bytes, but str() still gives an empty string.
    bytes << file.rdbuf();
    return bytes.str();
}

bool TerminalTest::fileExists(const std::string& name) const {
    return std::filesystem::exists(pathOf(name));
}

void TerminalTest::startDesk(const std::vector<std::string>& args) {
    // deskEnvironment is read at this call, so a test changes it beforehand.
    term.start(TAQUILLA_BINARY, args, directory, deskEnvironment);
}

} // namespace harness
