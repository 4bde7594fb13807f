// The floor of a key in curses mode: a minimal curses program that draws, on each key, the next
// of the screens a desk showed (their text and colours, read from a file), through curses' own
// update and nothing else. It waits for keys in poll, as the desk does, so one watch of /proc
// tells both settled.
//
//     floor_curses SCREENS
//
// SCREENS holds, for each screen, a line "screen COLUMNS ROWS CURSOR-COLUMN CURSOR-ROW", then a
// line per cell, row by row: "FOREGROUND BACKGROUND REVERSE TEXT", colours as palette indices or
// -1 for the terminal's default.

#include <clocale>
#include <cstdio>
#include <curses.h>
#include <fstream>
#include <map>
#include <poll.h>
#include <sstream>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

struct Cell {
    short foreground;
    short background;
    bool reverse;
    std::string text;
};

struct Screen {
    int columns = 0;
    int rows = 0;
    int cursorColumn = 1;
    int cursorRow = 1;
    std::vector<Cell> cells;
};

std::vector<Screen> readScreens(const char* path) {
    std::vector<Screen> screens;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        std::string word;
        words >> word;
        if (word == "screen") {
            Screen screen;
            words >> screen.columns >> screen.rows >> screen.cursorColumn >> screen.cursorRow;
            screens.push_back(screen);
            continue;
        }
        if (screens.empty()) {
            break;
        }
        Cell cell{static_cast<short>(std::stoi(word)), 0, false, {}};
        int reverse = 0;
        words >> cell.background >> reverse;
        cell.reverse = reverse != 0;
        const std::size_t textStart = line.find(' ', line.find(' ', line.find(' ') + 1) + 1) + 1;
        cell.text = line.substr(textStart);
        screens.back().cells.push_back(std::move(cell));
    }
    return screens;
}

class CPairs {
public:
    attr_t of(short foreground, short background) {
        const auto key = std::make_pair(foreground, background);
        const auto found = pairs.find(key);
        if (found != pairs.end()) {
            return found->second;
        }
        const auto number = static_cast<short>(pairs.size() + 1);
        init_pair(number, foreground, background);
        return pairs[key] = COLOR_PAIR(number);
    }

private:
    std::map<std::pair<short, short>, attr_t> pairs;
};

void draw(const Screen& screen, CPairs& pairs) {
    for (int row = 0; row < screen.rows; ++row) {
        for (int column = 0; column < screen.columns; ++column) {
            const Cell& cell =
                screen.cells[static_cast<std::size_t>(row * screen.columns + column)];
            attrset(pairs.of(cell.foreground, cell.background) | (cell.reverse ? A_REVERSE : 0));
            mvaddstr(row, column, cell.text.c_str());
        }
    }
    move(screen.cursorRow - 1, screen.cursorColumn - 1);
    refresh();
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: floor_curses SCREENS\n", stderr);
        return 2;
    }
    const std::vector<Screen> screens = readScreens(argv[1]);
    if (screens.empty()) {
        std::fputs("floor_curses: no screens\n", stderr);
        return 1;
    }
    std::setlocale(LC_ALL, "");
    initscr();
    cbreak();
    noecho();
    nodelay(stdscr, TRUE);
    start_color();
    use_default_colors();
    CPairs pairs;
    std::size_t shown = screens.size() - 1;
    draw(screens[shown], pairs);
    pollfd keys{STDIN_FILENO, POLLIN, 0};
    for (;;) {
        if (poll(&keys, 1, -1) < 0) {
            continue;
        }
        if ((keys.revents & (POLLHUP | POLLERR)) != 0) {
            break;
        }
        for (int key = getch(); key != ERR; key = getch()) {
            shown = (shown + 1) % screens.size();
            draw(screens[shown], pairs);
        }
    }
    endwin();
    return 0;
}
