#pragma once

#include <cstddef>
#include <string>

// Where the desk draws on its 80x25 terminal and how its cells read back.
namespace harness {

// The console's palette, numbered as the desk draws with it.
enum class PaletteColour { black, blue, green, cyan, red, magenta, brown, lightGrey };

// The ANSI colour a terminal shows for a palette colour: curses numbers blue and red, cyan and
// brown the other way round.
int ansiOf(PaletteColour colour);

struct CellPosition {
    int column;
    int row;
};

// Where seat 1 to 20 stands on the seat map: five seats to a row, two more rows after every ten.
CellPosition seatCell(int seat);

// The seat panel covers columns 44 to 73 and rows 6 to 23. Its bottom right cell reaches the
// terminal after every seat, as curses sends a screen top to bottom.
inline constexpr CellPosition panelLastCell{73, 23};

// Columns a UTF-8 text takes on the terminal, one a character.
std::size_t columnsOf(const std::string& utf8Text);
// The text and blanks after it, to fill the columns.
std::string paddedTo(const std::string& utf8Text, std::size_t columns);

} // namespace harness
