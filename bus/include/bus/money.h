#pragma once

#include <compare>
#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>

namespace bus {

// An amount of money in whole cents: prices are added, compared and discounted exactly, where a
// float's six significant digits would round a cent away or turn a sum into an exponent.
class CMoney {
public:
    constexpr CMoney() = default;
    static constexpr CMoney ofCents(std::int64_t cents) { return CMoney(cents); }

    constexpr std::int64_t cents() const { return amount; }

    friend constexpr CMoney operator+(CMoney left, CMoney right) {
        return CMoney(left.amount + right.amount);
    }
    friend constexpr CMoney operator-(CMoney left, CMoney right) {
        return CMoney(left.amount - right.amount);
    }
    friend constexpr CMoney operator*(CMoney money, int times) {
        return CMoney(money.amount * times);
    }
    constexpr CMoney& operator+=(CMoney other) {
        amount += other.amount;
        return *this;
    }
    friend constexpr auto operator<=>(const CMoney&, const CMoney&) = default;

    // The amount less a share of it in whole percent, to the nearest cent, a half cent up.
    constexpr CMoney lessPercent(int percent) const {
        const std::int64_t kept = amount * (100 - percent);
        return CMoney((kept + (kept < 0 ? -50 : 50)) / 100);
    }

    // "300", "127.5", "0.01": the whole units, then the cents without their trailing zeros, as the
    // bus files, the journal and the screens have always written prices.
    std::string text() const;
    // Reads an amount written with digits and at most two decimals ("127.5", "127.50", "300"); no
    // sign, no exponent, at most twelve whole digits, so no sum of them overflows.
    static std::optional<CMoney> fromText(std::string_view text);

private:
    explicit constexpr CMoney(std::int64_t cents) : amount(cents) {}

    std::int64_t amount = 0;
};

std::ostream& operator<<(std::ostream& out, CMoney money);

} // namespace bus
