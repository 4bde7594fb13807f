#include "app/command_line.h"

#include <gtest/gtest.h>
#include <sstream>
#include <string>

using namespace app;

namespace {

TEST(CommandLine, NoArgumentLeavesTheRunToTheDesk) {
    const char* const argv[] = {"taquilla", nullptr};
    std::ostringstream out;
    std::ostringstream err;
    app::StoreChoice choice;
    EXPECT_EQ(handleCommandLine(1, argv, out, err, choice), std::nullopt);
    EXPECT_EQ(out.str(), "");
    EXPECT_EQ(err.str(), "");
}

// The help is printed before the console exists, so nothing converts Windows-1252 for the
// terminal and nothing wraps it: it must be plain ASCII in lines that fit the desk's 80 columns.
TEST(CommandLine, HelpIsPlainAsciiWithinEightyColumns) {
    const char* const argv[] = {"taquilla", "--help", nullptr};
    std::ostringstream out;
    std::ostringstream err;
    app::StoreChoice choice;
    ASSERT_EQ(handleCommandLine(2, argv, out, err, choice), 0);
    std::istringstream help(out.str());
    int row = 0;
    for (std::string line; std::getline(help, line);) {
        ++row;
        EXPECT_LE(line.size(), 80u) << "line " << row << ": " << line;
        for (const char character : line) {
            EXPECT_TRUE(character >= ' ' && character <= '~')
                << "line " << row << " holds byte "
                << static_cast<int>(static_cast<unsigned char>(character));
        }
    }
    EXPECT_GT(row, 1);
}

} // namespace
