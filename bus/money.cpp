/*
 * Turns amounts held as whole cents into text and back. Printing goes through text(), which drops
 * needless zeros, while fromText accepts only unsigned decimal text, so a negative amount can be
 * shown but not read back.
 */
#include "bus/money.h"

#include <algorithm>
#include <ostream>

namespace bus {

namespace {

// With two decimals this makes at most 14 digits of cents, so the sums in fromText cannot overflow
// 64 bits.
constexpr std::size_t mostWholeDigits = 12;
constexpr std::size_t mostDecimals = 2;

bool allDigits(std::string_view text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

} // namespace

std::string CMoney::text() const {
    // Negated as unsigned, because the lowest 64-bit value has no positive signed counterpart.
    const std::uint64_t magnitude =
        amount < 0 ? 0 - static_cast<std::uint64_t>(amount) : static_cast<std::uint64_t>(amount);
    std::string shown = (amount < 0 ? "-" : "") + std::to_string(magnitude / 100);
    const std::uint64_t cents = magnitude % 100;
    // 12750 gives 127.5, 12705 gives 127.05 and 12700 gives 127.
    if (cents != 0) {
        shown += '.';
        shown += static_cast<char>('0' + cents / 10);
        if (cents % 10 != 0) {
            shown += static_cast<char>('0' + cents % 10);
        }
    }
    return shown;
}

std::optional<CMoney> CMoney::fromText(std::string_view text) {
    const std::size_t point = text.find('.');
    const std::string_view whole = text.substr(0, point);
    const std::string_view decimals =
        point == std::string_view::npos ? std::string_view{} : text.substr(point + 1);
    // A point needs digits on both sides: "12." and ".5" are refused.
    if (!allDigits(whole) || whole.size() > mostWholeDigits || decimals.size() > mostDecimals ||
        (point != std::string_view::npos && !allDigits(decimals))) {
        return std::nullopt;
    }
    std::int64_t cents = 0;
    for (const char digit : whole) {
        cents = cents * 10 + (digit - '0');
    }
    // Missing decimals count as zeros: "127.5" goes from 127 to 1275 to 12750.
    for (std::size_t place = 0; place < mostDecimals; ++place) {
        cents = cents * 10 + (place < decimals.size() ? decimals[place] - '0' : 0);
    }
    return CMoney(cents);
}

std::ostream& operator<<(std::ostream& out, CMoney money) {
    return out << money.text();
}

} // namespace bus
