// Runs the fuzzer's check on every file of the corpus folders (or files) named on the command
// line, so that any compiler's build keeps the corpus passing.
#include "bus_file_check.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// A folder gives its regular files, without going into subfolders. Any other path is passed on as
// it is, so a misspelt one fails to open in main and is counted there.
std::vector<std::filesystem::path> inputsOf(const std::filesystem::path& named) {
    if (!std::filesystem::is_directory(named)) {
        return {named};
    }
    std::vector<std::filesystem::path> inputs;
    for (const auto& entry : std::filesystem::directory_iterator(named)) {
        if (entry.is_regular_file()) {
            inputs.push_back(entry.path());
        }
    }
    // The directory iterator promises no order; sorting keeps the output alike from run to run.
    std::sort(inputs.begin(), inputs.end());
    return inputs;
}

} // namespace

int main(int argc, char** argv) {
    int checked = 0;
    int failed = 0;
    for (int index = 1; index < argc; ++index) {
        for (const std::filesystem::path& input : inputsOf(argv[index])) {
            std::ifstream file(input, std::ios::binary);
            if (!file) {
                std::cerr << input.string() << ": cannot be read\n";
                ++failed;
                continue;
            }
            std::ostringstream read;
            // An empty file only sets the fail bit of this stream; the text stays empty and is
            // checked like the others.
            read << file.rdbuf();
            const std::string bytes = read.str();
            ++checked;
            if (const std::string broken = checkBusFile(bytes); !broken.empty()) {
                std::cerr << input.string() << ": " << broken << '\n';
                ++failed;
            }
        }
    }
    std::cout << checked << " corpus files checked, " << failed << " failed\n";
    // A run that checked nothing fails too, so an empty corpus folder does not pass for a good
    // result.
    return checked > 0 && failed == 0 ? 0 : 1;
}
