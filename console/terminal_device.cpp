#include "terminal_device.h"

#include "console.h"
#include "cp1252.h"
#include "end_signals.h"
#include "terminal_capabilities.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <curses.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace console {

namespace {

constexpr int screenColumns = 80;
constexpr int smallestRows = 24;
// Long enough for an arrow key's bytes to arrive together, short enough not to be felt.
constexpr int escapeDelayMilliseconds = 25;
// A typed line never needs to be longer than a screen row.
constexpr std::size_t longestTypedLine = 78;

CTerminalDevice* openDevice = nullptr;

struct KeySequence {
    const char* bytes;
    int key;
};
constexpr std::array<KeySequence, 6> cursorKeySequences{{
    {"\033[A", KEY_UP},
    {"\033[B", KEY_DOWN},
    {"\033[C", KEY_RIGHT},
    {"\033[D", KEY_LEFT},
    {"\033[H", KEY_HOME},
    {"\033[F", KEY_END},
}};

// Palette numbers of the text console to curses colours: blue and red, cyan and brown swap.
constexpr std::array<short, 8> cursesColourOf{COLOR_BLACK,  COLOR_BLUE, COLOR_GREEN,
                                              COLOR_CYAN,   COLOR_RED,  COLOR_MAGENTA,
                                              COLOR_YELLOW, COLOR_WHITE};

bool measure(int& width, int& height) {
    winsize size{};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_col == 0) {
        return false;
    }
    width = size.ws_col;
    height = size.ws_row;
    return true;
}

std::string tooSmall(int width, int height) {
    return "taquilla necesita una terminal de al menos " + std::to_string(screenColumns) + "x" +
           std::to_string(smallestRows) + " y esta es de " + std::to_string(width) + "x" +
           std::to_string(height);
}

} // namespace

std::unique_ptr<CTerminalDevice> CTerminalDevice::open(std::string& refusal) {
    if (isatty(STDIN_FILENO) == 0 || isatty(STDOUT_FILENO) == 0 || !terminalIsAddressable()) {
        return nullptr;
    }
    int width = 0;
    int height = 0;
    if (measure(width, height) && (width < screenColumns || height < smallestRows)) {
        refusal = tooSmall(width, height);
        return nullptr;
    }
    std::fflush(stdout);
    screen* curses = newterm(nullptr, stdout, stdin);
    if (curses == nullptr) {
        return nullptr;
    }
    set_term(curses);
    if (COLS < screenColumns || LINES < smallestRows) {
        refusal = tooSmall(COLS, LINES);
        endwin();
        delscreen(curses);
        return nullptr;
    }
    cbreak();
    noecho();
    // Until a screen has been through endwin once, ncurses 6.4 flushes after every cursor move,
    // sending a screen in dozens of writes; afterwards each refresh goes out as one. The next
    // refresh takes the terminal back.
    endwin();
    set_escdelay(escapeDelayMilliseconds);
    if (has_colors()) {
        start_color();
        use_default_colors();
    }
    // A window of the console's 80 columns, so text wraps where the desk expects it to.
    WINDOW* window = newwin(LINES, screenColumns, 0, 0);
    keypad(window, TRUE);
    // Terminals that ignore keypad mode send their arrows in the CSI form; keep them one key.
    for (const auto& [sequence, key] : cursorKeySequences) {
        define_key(sequence, key);
    }
    nodelay(window, TRUE);
    scrollok(window, TRUE);
    intrflush(window, FALSE);
    std::unique_ptr<CTerminalDevice> device(new CTerminalDevice(curses, window));
    openDevice = device.get();
    return device;
}

CTerminalDevice::CTerminalDevice(screen* cursesScreen, WINDOW* cursesWindow)
    : curses(cursesScreen), window(cursesWindow), rows(getmaxy(cursesWindow)) {}

CTerminalDevice::~CTerminalDevice() {
    wrefresh(window);
    delwin(window);
    endwin();
    delscreen(curses);
    openDevice = nullptr;
}

void CTerminalDevice::restoreNow() {
    if (openDevice != nullptr && !isendwin()) {
        endwin();
    }
}

short CTerminalDevice::colourPairFor(int foreground, int background) {
    if (!has_colors()) {
        return 0;
    }
    const int key = (foreground & 7) * 8 + (background & 7);
    if (colourPairs[key] == 0 && nextColourPair < COLOR_PAIRS) {
        init_pair(nextColourPair, cursesColourOf[foreground & 7], cursesColourOf[background & 7]);
        colourPairs[key] = nextColourPair++;
    }
    return colourPairs[key];
}

void CTerminalDevice::putCharacter(unsigned char byte, short colourPair) {
    const wchar_t text[2] = {static_cast<wchar_t>(unicodeFromCp1252(byte)), L'\0'};
    cchar_t cell;
    setcchar(&cell, text, A_NORMAL, colourPair, nullptr);
    wadd_wch(window, &cell);
}

void CTerminalDevice::newLine() {
    // Unlike curses' own newline this erases nothing: the seat map's counters stand to the
    // right of the lines the menus write.
    const int row = getcury(window);
    if (row + 1 >= rows) {
        wscrl(window, 1);
        wmove(window, rows - 1, 0);
    } else {
        wmove(window, row + 1, 0);
    }
}

void CTerminalDevice::tab() {
    const int column = (getcurx(window) / 8 + 1) * 8;
    if (column >= screenColumns) {
        newLine();
    } else {
        wmove(window, getcury(window), column);
    }
}

void CTerminalDevice::writeText(std::string_view text, short colourPair) {
    for (const char character : text) {
        const auto byte = static_cast<unsigned char>(character);
        if (byte == '\n') {
            newLine();
        } else if (byte == '\t') {
            tab();
        } else if (byte == '\r') {
            wmove(window, getcury(window), 0);
        } else if (byte >= 0x20 && byte != 0x7F) {
            putCharacter(byte, colourPair);
        }
    }
}

void CTerminalDevice::writeStreamText(std::string_view text) {
    writeText(text, 0);
}

void CTerminalDevice::writeColouredText(std::string_view text, int foreground, int background) {
    writeText(text, colourPairFor(foreground, background));
}

void CTerminalDevice::clear() {
    // werase, never wclear: a forced full repaint would flicker.
    werase(window);
    wmove(window, 0, 0);
}

void CTerminalDevice::moveTo(int column, int row) {
    const int y = std::clamp(row, 1, rows) - 1;
    const int x = std::clamp(column, 1, screenColumns) - 1;
    wmove(window, y, x);
}

void CTerminalDevice::show() {
    wrefresh(window);
}

int CTerminalDevice::keyFrom(int status, unsigned key) {
    if (status == KEY_CODE_YES) {
        if (key == KEY_ENTER) {
            return '\n';
        }
        if (key == KEY_BACKSPACE) {
            return '\b';
        }
        return specialKeyBase + static_cast<int>(key);
    }
    if (key == '\r') {
        return '\n';
    }
    if (key == 0x7F) {
        return '\b';
    }
    return cp1252FromUnicode(static_cast<char32_t>(key));
}

int CTerminalDevice::readKey() {
    show();
    while (!ended) {
        if (endSignalled()) {
            ended = true;
            break;
        }
        wint_t key = 0;
        errno = 0;
        const int status = wget_wch(window, &key);
        if (status == ERR && errno == EINTR) {
            sawInputReady = false;
            continue;
        }
        if (status == KEY_CODE_YES && key == KEY_RESIZE) {
            clearok(curscr, TRUE);
            show();
            continue;
        }
        if (status != ERR) {
            sawInputReady = false;
            return keyFrom(status, key);
        }
        // Readable yet nothing came: the terminal is gone. Curses would answer ERR at once and
        // forever, so this is the end of input, not a reason to spin.
        if (sawInputReady) {
            ended = true;
            break;
        }
        const InputWait wait = waitForInput(STDIN_FILENO);
        if (wait == InputWait::ended) {
            ended = true;
        }
        sawInputReady = wait == InputWait::ready;
    }
    return endOfInput;
}

void CTerminalDevice::eraseBack() {
    int row = getcury(window);
    int column = getcurx(window);
    if (column > 0) {
        --column;
    } else if (row > 0) {
        --row;
        column = screenColumns - 1;
    } else {
        return;
    }
    mvwaddch(window, row, column, ' ');
    wmove(window, row, column);
}

bool CTerminalDevice::readLine(std::string& line) {
    line.clear();
    for (;;) {
        const int key = readKey();
        if (key == endOfInput) {
            return false;
        }
        if (key == '\n') {
            newLine();
            return true;
        }
        if (key == '\b') {
            if (!line.empty()) {
                line.pop_back();
                eraseBack();
            }
        } else if (key >= 0x20 && key < 0x100 && line.size() < longestTypedLine) {
            line.push_back(static_cast<char>(key));
            putCharacter(static_cast<unsigned char>(key), 0);
        }
    }
}

} // namespace console
