/*
 * Turns palette colours, seat numbers and UTF-8 text into terminal colours, cells and widths.
 */
#include "screen_reading.h"

#include <array>

namespace harness {

int ansiOf(PaletteColour colour) {
    constexpr std::array<int, 8> ansi{0, 4, 2, 6, 1, 5, 3, 7};
    return ansi[static_cast<std::size_t>(colour)];
}

// Seat 12: 11 % 5 is 1 and 11 / 5 is 2, so column 51, row 17.
CellPosition seatCell(int seat) {
    constexpr std::array<int, 4> seatRows{7, 11, 17, 21};
    return {45 + 6 * ((seat - 1) % 5), seatRows[static_cast<std::size_t>((seat - 1) / 5)]};
}

std::size_t columnsOf(const std::string& utf8Text) {
    std::size_t columns = 0;
    for (const char byte : utf8Text) {
        columns += (static_cast<unsigned char>(byte) & 0xC0) != 0x80 ? 1 : 0;
    }
    return columns;
}

// The text must not be wider than columns, as the subtraction is unsigned.
std::string paddedTo(const std::string& utf8Text, std::size_t columns) {
    return utf8Text + std::string(columns - columnsOf(utf8Text), ' ');
}

} // namespace harness
