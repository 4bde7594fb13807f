#pragma once

#include <algorithm>
#include <chrono>
#include <cstddef>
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
