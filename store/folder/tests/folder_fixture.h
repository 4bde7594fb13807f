#pragma once

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

// A test that runs in a folder of its own, made empty for it and removed after it, inside
// another that stands for the rest of the machine.
class FolderTest : public testing::Test {
protected:
    void SetUp() override {
        std::string pattern = testing::TempDir() + "taquilla-folder-XXXXXX";
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root = pattern;
        std::filesystem::create_directory(root / "desk");
        previous = std::filesystem::current_path();
        std::filesystem::current_path(root / "desk");
    }

    void TearDown() override {
        std::filesystem::current_path(previous);
        std::filesystem::remove_all(root);
    }

    static std::vector<std::string> entries() {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(".")) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    static std::string contentOf(const std::string& name) {
        std::ifstream in(name, std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        return bytes.str();
    }

    static void writeFile(const std::string& name, const std::string& content) {
        std::ofstream(name, std::ios::binary) << content;
    }

    static mode_t modeOf(const std::string& name) {
        struct stat status {};
        EXPECT_EQ(lstat(name.c_str(), &status), 0) << name;
        return status.st_mode & 07777;
    }

    // A path outside the test's folder, for what a link in it points to.
    std::string outside(const std::string& name) const { return (root / name).string(); }

private:
    std::filesystem::path root;
    std::filesystem::path previous;
};

using Names = std::vector<std::string>;
