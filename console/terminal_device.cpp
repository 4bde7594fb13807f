#include "terminal_device.h"

#include "console/console.h"
#include "encoding/cp1252.h"
#include "input_signals.h"
#include "terminal_capabilities.h"
#include "terminal_restore.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <curses.h>
#include <sys/ioctl.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace console {

namespace {

constexpr int screenColumns = 80;
constexpr int smallestRows = 24;
// Long enough for an arrow key's bytes to arrive together, short enough not to be felt.
constexpr int escapeDelayMilliseconds = 25;
// A typed line never needs to be longer than a screen row.
constexpr std::size_t longestTypedLine = 78;
// Ctrl-L, which curses programs answer by painting the screen anew.
constexpr int repaintKey = 0x0C;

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

bool bigEnough(int width, int height) {
    return width >= screenColumns && height >= smallestRows;
}

std::string sizeText(int width, int height) {
    return std::to_string(width) + "x" + std::to_string(height);
}

std::string refusalFor(int width, int height) {
    return "taquilla necesita una terminal de al menos " + sizeText(screenColumns, smallestRows) +
           " y esta es de " + sizeText(width, height);
}

// What a whole paint must do for a cell: its colour pair, and whether the clear before the paint
// leaves it as it is (a blank in the screen's own colours).
struct PaintedLook {
    short pair = 0;
    bool cleared = false;
};

PaintedLook paintedLookOf(const cchar_t& cell) {
    std::array<wchar_t, CCHARW_MAX + 1> text{};
    attr_t attributes = 0;
    short pair = 0;
    if (getcchar(&cell, text.data(), &attributes, &pair, nullptr) == ERR) {
        return {0, true};
    }
    return {pair, text[0] == L' ' && pair == 0};
}

// What a whole paint costs at the fewest, from what the terminal's shortest sequences take.
struct PaintCosts {
    std::size_t repeat;       // a run of one character, the character included
    std::size_t colourChange; // any change of colours
};

// Whether every whole paint of the screen curses is about to show costs at least bytes. Curses
// clears the terminal, then sends something for each cell the clear did not leave: each
// character of a run of cells alike, though at most a repeat for the run, and for a run of
// coloured blanks, which an erase may cover, a byte. It moves past what the clear left, and
// changes colours between two runs in different colour pairs. The count stops once it gets
// there.
bool noWholePaintUnder(std::size_t bytes, PaintCosts costs) {
    constexpr int chunk = 128;
    std::array<cchar_t, chunk + 1> cells{};
    cchar_t previous{};
    std::size_t run = 0;
    bool repeatable = false;
    bool painted = false;
    // After the clear the cursor stands at the top left; what colours a paint starts in is not
    // counted on, as curses may erase the bottom rows in theirs first.
    long nextCell = 0;
    short paintedPair = -1;
    const bool coloured = has_colors();
    std::size_t fewest = 1;
    // Reading moves the cursor, which is where curses leaves the terminal's own.
    const int cursorRow = getcury(newscr);
    const int cursorColumn = getcurx(newscr);
    // Runs go on from one row to the next, as an erase to the end of the screen does.
    for (int line = 0; line < LINES && fewest < bytes; ++line) {
        for (int from = 0; from < COLS && fewest < bytes; from += chunk) {
            const int count = std::min(chunk, COLS - from);
            if (mvwin_wchnstr(newscr, line, from, cells.data(), count) == ERR) {
                break;
            }
            for (int column = 0; column < count; ++column) {
                const cchar_t& cell = cells[static_cast<std::size_t>(column)];
                const long position = static_cast<long>(line) * COLS + from + column;
                if (run > 0 && std::memcmp(&cell, &previous, sizeof cell) == 0) {
                    ++run;
                    fewest += repeatable && run <= costs.repeat ? 1 : 0;
                    nextCell = painted ? position + 1 : nextCell;
                    continue;
                }
                previous = cell;
                run = 1;
                repeatable = cell.chars[0] != L' ';
                const PaintedLook look = paintedLookOf(cell);
                painted = repeatable || !look.cleared;
                if (!painted) {
                    continue;
                }
                fewest += 1 + (position != nextCell ? 1 : 0);
                if (coloured && paintedPair >= 0 && look.pair != paintedPair) {
                    fewest += costs.colourChange;
                }
                paintedPair = look.pair;
                nextCell = position + 1;
            }
        }
    }
    wmove(newscr, cursorRow, cursorColumn);
    return fewest >= bytes;
}

// A cell as setcchar made it, with what it was made from. A screen puts the same few cells again
// and again, a panel's blanks above all, and setcchar is a good part of drawing one.
struct MadeCell {
    bool made = false;
    attr_t attributes = A_NORMAL;
    short pair = 0;
    cchar_t cell{};
};
std::array<MadeCell, 256> madeCells;

// Reverse video where the terminal has it, its best standout otherwise.
attr_t reverseVideo() {
    return (termattrs() & A_REVERSE) != 0 ? A_REVERSE : A_STANDOUT;
}

int keyOfCharacter(int character) {
    if (character == '\r') {
        return '\n';
    }
    if (character == 0x7F) {
        return '\b';
    }
    return character;
}

int keyOfSpecial(int key) {
    if (key == KEY_ENTER) {
        return '\n';
    }
    if (key == KEY_BACKSPACE) {
        return '\b';
    }
    return specialKeyBase + key;
}

} // namespace

std::unique_ptr<CTerminalDevice> CTerminalDevice::open(std::string& refusal) {
    if (isatty(STDIN_FILENO) == 0 || isatty(STDOUT_FILENO) == 0 || !terminalIsAddressable()) {
        return nullptr;
    }
    int width = 0;
    int height = 0;
    if (measure(width, height) && !bigEnough(width, height)) {
        refusal = refusalFor(width, height);
        return nullptr;
    }
    std::fflush(stdout);
    std::unique_ptr<CScreenOutput> output = CScreenOutput::open();
    if (output == nullptr) {
        return nullptr;
    }
    rememberTerminalModes(STDOUT_FILENO);
    // Before curses starts, so it leaves Ctrl-Z to us.
    deferSuspend();
    screen* curses = newterm(nullptr, output->cursesStream(), stdin);
    if (curses == nullptr) {
        stopDeferringSuspend();
        forgetTerminalModes();
        return nullptr;
    }
    set_term(curses);
    if (!bigEnough(COLS, LINES)) {
        refusal = refusalFor(COLS, LINES);
        endwin();
        delscreen(curses);
        stopDeferringSuspend();
        forgetTerminalModes();
        return nullptr;
    }
    cbreak();
    noecho();
    // Each screen goes out whole even while keys wait: curses would stop an update midway.
    typeahead(-1);
    // Until a screen has been through endwin once, ncurses 6.4 flushes after every cursor move,
    // sending a screen in dozens of writes; afterwards each refresh goes out as one. The next
    // refresh takes the terminal back.
    endwin();
    set_escdelay(escapeDelayMilliseconds);
    if (has_colors()) {
        start_color();
        use_default_colors();
    }
    // The console's 80 columns, so text wraps where the desk expects it to.
    WINDOW* model = newpad(LINES, screenColumns);
    if (model == nullptr) {
        // Out of memory: give the terminal back and let the desk run in plain mode.
        endwin();
        delscreen(curses);
        stopDeferringSuspend();
        forgetTerminalModes();
        return nullptr;
    }
    keypad(model, TRUE);
    // Terminals that ignore keypad mode send their arrows in the CSI form; keep them one key.
    for (const auto& [sequence, key] : cursorKeySequences) {
        define_key(sequence, key);
    }
    scrollok(model, TRUE);
    intrflush(model, FALSE);
    return std::unique_ptr<CTerminalDevice>(new CTerminalDevice(curses, model, std::move(output)));
}

CTerminalDevice::CTerminalDevice(screen* cursesScreen, WINDOW* screenModel,
                                 std::unique_ptr<CScreenOutput> screenOutput)
    : curses(cursesScreen), model(screenModel), output(std::move(screenOutput)),
      rows(getmaxy(screenModel)), leavingBytes(leavingSequence()), repeatBytes(shortestRepeat()),
      colourChangeBytes(shortestColourChange()), coloured(has_colors()), terminalColumns(COLS),
      terminalRows(LINES) {
    // Curses waits for the rest of a key only after bytes that begin a longer one; those may
    // leave bytes behind in it when no key matches.
    for (int byte = 1; byte < 256; ++byte) {
        const char text[2] = {static_cast<char>(byte), '\0'};
        beginsLongerKey[static_cast<std::size_t>(byte)] = key_defined(text) < 0;
    }
    SynchronizedUpdate synchronized = synchronizedUpdate();
    output->bracketWith(std::move(synchronized.begin), std::move(synchronized.end));
}

CTerminalDevice::~CTerminalDevice() {
    show();
    delwin(model);
    endwin();
    forgetLeavingBytes();
    forgetTerminalModes();
    delscreen(curses);
    stopDeferringSuspend();
}

CTerminalDevice::CellLook CTerminalDevice::lookFor(int foreground, int background) {
    if (!coloured) {
        // Black is the screen and blue the seat panel, free seats included; any other background
        // is what tells a cell apart (a sold seat, a type's counter), so it stands reversed.
        const int shade = background & 7;
        return {0, shade != black && shade != blue};
    }
    const int key = (foreground & 7) * 8 + (background & 7);
    if (colourPairs[key] == 0 && nextColourPair < COLOR_PAIRS) {
        init_pair(nextColourPair, cursesColourOf[foreground & 7], cursesColourOf[background & 7]);
        colourPairs[key] = nextColourPair++;
    }
    return {colourPairs[key], false};
}

void CTerminalDevice::putCharacter(unsigned char byte, CellLook look) {
    const attr_t attributes = look.reversed ? reverseVideo() : A_NORMAL;
    MadeCell& made = madeCells[byte];
    if (!made.made || made.attributes != attributes || made.pair != look.colourPair) {
        const wchar_t text[2] = {static_cast<wchar_t>(encoding::unicodeFromCp1252(byte)), L'\0'};
        setcchar(&made.cell, text, attributes, look.colourPair, nullptr);
        made.made = true;
        made.attributes = attributes;
        made.pair = look.colourPair;
    }
    wadd_wch(model, &made.cell);
}

void CTerminalDevice::newLine() {
    // Unlike curses' own newline this erases nothing: the seat map's counters stand to the
    // right of the lines the menus write.
    const int row = getcury(model);
    if (row + 1 >= rows) {
        wscrl(model, 1);
        wmove(model, rows - 1, 0);
    } else {
        wmove(model, row + 1, 0);
    }
}

void CTerminalDevice::tab() {
    const int column = (getcurx(model) / 8 + 1) * 8;
    if (column >= screenColumns) {
        newLine();
    } else {
        wmove(model, getcury(model), column);
    }
}

void CTerminalDevice::writeText(std::string_view text, CellLook look) {
    for (const char character : text) {
        const auto byte = static_cast<unsigned char>(character);
        if (byte == '\n') {
            newLine();
        } else if (byte == '\t') {
            tab();
        } else if (byte == '\r') {
            wmove(model, getcury(model), 0);
        } else if (byte >= 0x20 && byte != 0x7F) {
            putCharacter(byte, look);
        }
    }
}

void CTerminalDevice::writeStreamText(std::string_view text) {
    writeText(text, {});
}

void CTerminalDevice::writeColouredText(std::string_view text, int foreground, int background) {
    writeText(text, lookFor(foreground, background));
}

void CTerminalDevice::clear() {
    // werase, never wclear: a forced full repaint would flicker.
    werase(model);
    wmove(model, 0, 0);
}

void CTerminalDevice::moveTo(int column, int row) {
    const int y = std::clamp(row, 1, rows) - 1;
    const int x = std::clamp(column, 1, screenColumns) - 1;
    wmove(model, y, x);
}

void CTerminalDevice::show() {
    if (!holdingScreen) {
        // From the first refresh on, curses holds the screen until endwin.
        holdingScreen = true;
        rememberLeavingBytes(leavingBytes);
    }
    if (tooSmall) {
        showTooSmallNotice();
        return;
    }
    pnoutrefresh(model, 0, 0, 0, 0, std::min(rows, terminalRows) - 1,
                 std::min(screenColumns, terminalColumns) - 1);
    sendUpdate();
}

void CTerminalDevice::repaintWhole() {
    // What the terminal shows may not be what curses last sent: clear it and send every cell.
    clearok(curscr, TRUE);
}

void CTerminalDevice::finishBeforeShowing(std::function<void()> finish) {
    // One held at a time: an earlier one is finished now, as nothing waits behind it any more.
    finishPending();
    beforeShowing = std::move(finish);
}

void CTerminalDevice::finishPending() {
    if (beforeShowing) {
        std::exchange(beforeShowing, {})();
    }
}

bool CTerminalDevice::holdsScreens() const {
    return holdingScreen && !tooSmall && isendwin() == FALSE;
}

void CTerminalDevice::holdScreen() {
    pnoutrefresh(model, 0, 0, 0, 0, std::min(rows, terminalRows) - 1,
                 std::min(screenColumns, terminalColumns) - 1);
    if (makeUpdate()) {
        heldAhead.append(heldUpdate);
    }
}

void CTerminalDevice::dropHeldScreen() {
    if (!heldAhead.empty()) {
        // Curses takes the terminal to show what was held: it must paint it all anew.
        heldAhead.clear();
        clearok(curscr, TRUE);
    }
}

bool CTerminalDevice::makeUpdate() {
    const bool wholeAlready = is_cleared(curscr);
    if (!output->holdUpdate(heldUpdate)) {
        return false;
    }
    // When most of the screen changes, curses' diff costs more than painting it anew. The clear
    // and its paint then go out together in the one write, so nothing is seen half drawn.
    if (!wholeAlready && !noWholePaintUnder(heldUpdate.size(), {repeatBytes, colourChangeBytes})) {
        clearok(curscr, TRUE);
        if (!output->holdUpdate(heldRepaint)) {
            return false;
        }
        if (heldRepaint.size() < heldUpdate.size()) {
            heldUpdate.swap(heldRepaint);
        }
    }
    return true;
}

void CTerminalDevice::sendUpdate() {
    // Taking the terminal back sets its modes through curses' descriptor, which must then be the
    // terminal itself.
    if (isendwin()) {
        dropHeldScreen();
        finishPending();
        output->passUpdate();
        return;
    }
    // What was pending runs on while the update is made in memory, and is done before it goes
    // out; an update that cannot be held back goes straight out after it, and after what was held.
    if (!makeUpdate()) {
        finishPending();
        output->send(std::exchange(heldAhead, {}));
        output->passUpdate();
        return;
    }
    finishPending();
    if (!heldAhead.empty()) {
        heldAhead.append(heldUpdate);
        heldUpdate.swap(heldAhead);
        heldAhead.clear();
    }
    output->send(heldUpdate);
}

void CTerminalDevice::showTooSmallNotice() {
    const std::string notice = "Agrande la terminal a " + sizeText(screenColumns, smallestRows) +
                               " (ahora es de " + sizeText(terminalColumns, terminalRows) + ")";
    werase(stdscr);
    mvwaddnstr(stdscr, 0, 0, notice.c_str(), terminalColumns);
    wnoutrefresh(stdscr);
    sendUpdate();
}

void CTerminalDevice::adoptTerminalSize() {
    int width = 0;
    int height = 0;
    if (!measure(width, height)) {
        return;
    }
    resize_term(height, width);
    terminalColumns = width;
    terminalRows = height;
    tooSmall = !bigEnough(width, height);
    if (!tooSmall && height != rows) {
        wresize(model, height, screenColumns);
        rows = height;
    }
    // What the terminal shows after a resize is its own guess: paint every cell again.
    clearok(curscr, TRUE);
    touchwin(model);
    show();
}

void CTerminalDevice::suspend() {
    // The shell gets the terminal as it was before the desk took it; on the way back the modes
    // it set meanwhile are the ones to leave it in, and what was typed for it is not ours.
    endwin();
    suspendNow();
    def_shell_mode();
    flushinp();
    adoptTerminalSize();
}

bool CTerminalDevice::readIntoPendingKeys() {
    for (;;) {
        if (endSignalled()) {
            return false;
        }
        if (takeResize()) {
            adoptTerminalSize();
            continue;
        }
        if (takeSuspend()) {
            suspend();
            continue;
        }
        // Curses reads only once the wait has seen a byte come, so a key costs the wait and one
        // read. Bytes curses kept back from a sequence that matched no key are answered first,
        // without a wait.
        if (!cursesMayHoldBytes) {
            const InputWait wait = waitForInput(STDIN_FILENO);
            if (wait == InputWait::ended) {
                decoder.abandon(pendingKeys);
                return false;
            }
            if (wait == InputWait::alsoReady) {
                pendingKeys.push_back(descriptorReadable);
                return true;
            }
            if (wait == InputWait::interrupted) {
                continue;
            }
        }
        nodelay(model, cursesMayHoldBytes ? TRUE : FALSE);
        errno = 0;
        const int key = wgetch(model);
        if (key != ERR) {
            if (key >= KEY_MIN) {
                decoder.abandon(pendingKeys);
                pendingKeys.push_back(keyOfSpecial(key));
            } else {
                cursesMayHoldBytes =
                    cursesMayHoldBytes || beginsLongerKey[static_cast<unsigned char>(key)];
                decoder.decode(static_cast<unsigned char>(key), pendingKeys);
            }
            return true;
        }
        cursesMayHoldBytes = false;
        if (errno == EINTR) {
            continue;
        }
        // Nothing came. Only a hang-up or end of file ends the input; curses would answer ERR
        // at once and forever then, so it must not be waited on again.
        if (inputAtEnd(STDIN_FILENO)) {
            decoder.abandon(pendingKeys);
            return false;
        }
    }
}

int CTerminalDevice::nextKey() {
    show();
    while (!ended) {
        if (pendingKeys.empty() && !readIntoPendingKeys()) {
            ended = true;
            break;
        }
        if (pendingKeys.empty()) {
            continue;
        }
        const int key = pendingKeys.front();
        pendingKeys.pop_front();
        if (key == descriptorReadable) {
            return key;
        }
        if (key == repaintKey) {
            repaintWhole();
            show();
            continue;
        }
        // While the screen cannot be seen, no key may act on it.
        if (!tooSmall) {
            return key >= specialKeyBase ? key : keyOfCharacter(key);
        }
    }
    return endOfInput;
}

int CTerminalDevice::readKey() {
    int key = nextKey();
    while (key == CCharacterDecoder::undecodable) {
        key = nextKey();
    }
    return key;
}

void CTerminalDevice::eraseEchoFrom(CellPosition start) {
    const int end = getcury(model) * screenColumns + getcurx(model);
    for (int cell = start.row * screenColumns + start.column; cell < end; ++cell) {
        mvwaddch(model, cell / screenColumns, cell % screenColumns, ' ');
    }
    wmove(model, start.row, start.column);
}

bool CTerminalDevice::readLine(std::string& line) {
    line.clear();
    // Where each typed character's echo begins: a tab's echo spans several cells.
    std::vector<CellPosition> echoStarts;
    for (;;) {
        const int next = nextKey();
        const int key = next == CCharacterDecoder::undecodable ? '?' : next;
        if (key == endOfInput) {
            return !line.empty();
        }
        if (key == '\n') {
            newLine();
            return true;
        }
        if (key == escapeKey) {
            line.assign(1, static_cast<char>(escapeKey));
            return true;
        }
        if (key == '\b') {
            if (!line.empty()) {
                line.pop_back();
                eraseEchoFrom(echoStarts.back());
                echoStarts.pop_back();
            }
        } else if ((key == '\t' || (key >= 0x20 && key < 0x100)) &&
                   line.size() < longestTypedLine) {
            echoStarts.push_back({getcury(model), getcurx(model)});
            line.push_back(static_cast<char>(key));
            if (key == '\t') {
                tab();
            } else {
                putCharacter(static_cast<unsigned char>(key), {});
            }
        }
    }
}

} // namespace console
