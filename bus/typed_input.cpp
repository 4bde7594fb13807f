#include "typed_input.h"

#include <cctype>
#include <charconv>
#include <iostream>
#include <sstream>

namespace bus {

namespace {

constexpr std::size_t longestName = 19;

bool isBlank(char character) {
    return std::isspace(static_cast<unsigned char>(character)) != 0;
}

std::optional<std::string> readLine() {
    std::string line;
    if (!std::getline(std::cin, line)) {
        return std::nullopt;
    }
    return line;
}

} // namespace

std::optional<long long> readSeatNumber() {
    const std::optional<std::string> line = readLine();
    if (!line) {
        return std::nullopt;
    }
    std::size_t begin = 0;
    std::size_t end = line->size();
    while (begin < end && isBlank((*line)[begin])) {
        ++begin;
    }
    while (end > begin && isBlank((*line)[end - 1])) {
        --end;
    }
    if (begin < end && (*line)[begin] == '+') {
        ++begin;
    }
    long long number = 0;
    const char* first = line->data() + begin;
    const char* last = line->data() + end;
    const auto [stop, error] = std::from_chars(first, last, number);
    if (first == last || error != std::errc() || stop != last) {
        return std::nullopt;
    }
    return number;
}

std::optional<std::string> readPassengerName() {
    for (;;) {
        const std::optional<std::string> line = readLine();
        if (!line) {
            return std::nullopt;
        }
        std::istringstream words(*line);
        std::string name;
        if (words >> name) {
            if (name.size() > longestName) {
                name.resize(longestName);
            }
            return name;
        }
    }
}

bool typedInputEnded() {
    return std::cin.eof();
}

} // namespace bus
