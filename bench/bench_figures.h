#pragma once

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <iomanip>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

// The arithmetic of the benchmarks' tables.

inline double milliseconds(std::chrono::steady_clock::duration span) {
    return std::chrono::duration<double, std::milli>(span).count();
}

// The value below which the share of values falls; 0 for none.
inline double percentile(std::vector<double> values, double share) {
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    const auto at = static_cast<std::size_t>(share * static_cast<double>(values.size() - 1) + 0.5);
    return values[at];
}

inline double median(const std::vector<double>& values) {
    return percentile(values, 0.5);
}

inline const char* verdict(bool met) {
    return met ? "met" : "MISSED";
}

// A cost of the desk beside its floor, the same cost paid by a program that does only what must
// be done, measured in the same run.
struct FloorFigure {
    std::string what;
    std::string desk;  // the figure with its unit
    std::string floor; // what it is held against
    double ratio;
    std::string target;
    bool met;
};

inline std::string figureText(double value, const std::string& unit) {
    std::ostringstream text;
    text << std::fixed << std::setprecision(value < 10 ? 2 : 1) << value << ' ' << unit;
    return text.str();
}

inline void printFloorTable(const std::vector<FloorFigure>& figures) {
    std::cout << "\n| what | desk | floor | ratio | target | met |\n"
              << "|---|---:|---:|---:|---|---|\n";
    for (const FloorFigure& figure : figures) {
        std::cout << "| " << figure.what << " | " << figure.desk << " | " << figure.floor << " | "
                  << std::fixed << std::setprecision(2) << figure.ratio << " | " << figure.target
                  << " | " << verdict(figure.met) << " |\n";
    }
}
