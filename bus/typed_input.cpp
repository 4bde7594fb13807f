/*
 * Reads the clerk's typed lines and interprets them. readAnswer fetches a line with something on
 * it, and seatNumberIn or passengerNameIn then takes the value out of that text without touching
 * the input again.
 */
#include "typed_input.h"

#include "console/console.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <iostream>
#include <sstream>

namespace bus {

namespace {

// With its closing NUL this fills the 20 characters of Seat::name.
constexpr std::size_t longestName = 19;

// isspace is undefined for negative values, which accented letters can be where char is signed.
bool isBlank(char character) {
    return std::isspace(static_cast<unsigned char>(character)) != 0;
}

bool isEscape(const std::string& line) {
    return line.size() == 1 && line.front() == static_cast<char>(console::escapeKey);
}

} // namespace

std::optional<std::string> readAnswer() {
    std::string line;
    while (std::getline(std::cin, line)) {
        if (isEscape(line)) {
            return std::nullopt;
        }
        // all_of holds for an empty line as well, so that is skipped too.
        if (!std::all_of(line.begin(), line.end(), isBlank)) {
            return line;
        }
    }
    return std::nullopt;
}

std::optional<long long> seatNumberIn(const std::string& answer) {
    std::size_t begin = 0;
    std::size_t end = answer.size();
    while (begin < end && isBlank(answer[begin])) {
        ++begin;
    }
    while (end > begin && isBlank(answer[end - 1])) {
        --end;
    }
    // from_chars accepts a minus sign but no plus.
    if (begin < end && answer[begin] == '+') {
        ++begin;
    }
    long long number = 0;
    const char* first = answer.data() + begin;
    const char* last = answer.data() + end;
    const auto [stop, error] = std::from_chars(first, last, number);
    // The whole text must be used up: "7a" stops early, and a number too large for long long sets
    // error.
    if (first == last || error != std::errc() || stop != last) {
        return std::nullopt;
    }
    return number;
}

std::string passengerNameIn(const std::string& answer) {
    std::istringstream words(answer);
    std::string name;
    words >> name;
    if (name.size() > longestName) {
        name.resize(longestName);
    }
    return name;
}

} // namespace bus
