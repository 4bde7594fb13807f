/*
 * Runs a program on a pseudo-terminal and keeps the screen a user would see, using libvterm as the
 * emulator. start() forks the program onto the slave side; from then on its output moves only when
 * a method reads it, through pump(), which hands the bytes to feed() and so to the emulator. The
 * waiting methods pump until their condition, silence or the exit comes, and the reading methods
 * look at the emulator's cells without reading more. Answers and encoded keys gather in
 * fromEmulator before they are written to the master. Columns and rows count from 1 here, from 0
 * in libvterm.
 */
#include "terminal.h"

#include "child_process.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <iterator>
#include <ostream>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdexcept>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <system_error>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <utmp.h>
#include <vterm.h>

namespace harness {

namespace {

using std::chrono::steady_clock;

// How long one wait for the program's exit sleeps once its output has ended.
constexpr milliseconds reapInterval{5};
// Longest single read of the master while waiting for the exit, so the child is reaped promptly.
constexpr milliseconds exitPumpSlice{20};

// U+00F1 takes the second branch: 0xC0 | 3 is C3 and 0x80 | 0x31 is B1.
void appendUtf8(std::string& out, std::uint32_t code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

std::string rightTrimmed(std::string text) {
    // For a text of blanks alone find_last_not_of gives npos, and npos + 1 is 0, so the whole text
    // goes.
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

// Rounds down and stops at zero, so the callers can take zero as the deadline passed.
milliseconds timeLeft(steady_clock::time_point until) {
    return std::max(milliseconds{0},
                    std::chrono::duration_cast<milliseconds>(until - steady_clock::now()));
}

} // namespace

// The functions libvterm calls back, nested here to reach the terminal's private members. The user
// pointer is the CTerminal itself, so the object must stay at its address while the emulator
// lives.
struct CTerminal::Callbacks {
    // The emulator's answers to the program's queries, and the keys it encodes for us.
    static void output(const char* bytes, std::size_t length, void* user) {
        static_cast<CTerminal*>(user)->fromEmulator.append(bytes, length);
    }

    static VTermKey vtermKey(SpecialKey key) {
        switch (key) {
        case SpecialKey::up:
            return VTERM_KEY_UP;
        case SpecialKey::down:
            return VTERM_KEY_DOWN;
        case SpecialKey::left:
            return VTERM_KEY_LEFT;
        case SpecialKey::right:
            return VTERM_KEY_RIGHT;
        case SpecialKey::home:
            return VTERM_KEY_HOME;
        case SpecialKey::end:
            return VTERM_KEY_END;
        case SpecialKey::pageUp:
            return VTERM_KEY_PAGEUP;
        case SpecialKey::pageDown:
            return VTERM_KEY_PAGEDOWN;
        case SpecialKey::f1:
            return static_cast<VTermKey>(VTERM_KEY_FUNCTION(1));
        }
        // A key added to SpecialKey needs a case above, or sending it ends here.
        throw std::invalid_argument("unknown special key");
    }

    static int termProp(VTermProp prop, VTermValue* value, void* user) {
        auto* self = static_cast<CTerminal*>(user);
        if (prop == VTERM_PROP_CURSORVISIBLE) {
            self->cursorShown = value->boolean != 0;
        } else if (prop == VTERM_PROP_ALTSCREEN) {
            self->alternateScreen = value->boolean != 0;
        }
        return 1;
    }

    // The one place where cells are looked up, turning positions from 1 into libvterm's from 0:
    // column 80, row 25 becomes col 79, row 24. Positions off the screen throw.
    static VTermScreenCell cell(const CTerminal& terminal, int column, int row) {
        if (column < 1 || column > terminal.columnCount || row < 1 || row > terminal.rowCount) {
            throw std::out_of_range("no cell at column " + std::to_string(column) + ", row " +
                                    std::to_string(row));
        }
        VTermScreenCell found{};
        vterm_screen_get_cell(terminal.screen, VTermPos{row - 1, column - 1}, &found);
        return found;
    }

    static std::optional<int> paletteIndex(const VTermColor& colour, bool isDefault) {
        // Asked first, because a default colour may be stored as an RGB value and would throw
        // below.
        if (isDefault) {
            return std::nullopt;
        }
        if (!VTERM_COLOR_IS_INDEXED(&colour)) {
            throw std::runtime_error("the cell has a direct RGB colour, not a palette index");
        }
        return colour.indexed.idx;
    }
};

CTerminal::CTerminal(int columns, int rows) : columnCount(columns), rowCount(rows) {
    vt = vterm_new(rows, columns);
    // Before the reset, or the reset sets up the screen for another character set.
    vterm_set_utf8(vt, 1);
    vterm_output_set_callback(vt, &Callbacks::output, this);
    screen = vterm_obtain_screen(vt);
    // Static because libvterm keeps the pointer rather than a copy of the table.
    static const VTermScreenCallbacks screenCallbacks{
        .damage = nullptr,
        .moverect = nullptr,
        .movecursor = nullptr,
        .settermprop = &Callbacks::termProp,
        .bell = nullptr,
        .resize = nullptr,
        .sb_pushline = nullptr,
        .sb_popline = nullptr,
    };
    vterm_screen_set_callbacks(screen, &screenCallbacks, this);
    // The emulator has a second buffer only once this is enabled, so it must come before the
    // program can switch to it.
    vterm_screen_enable_altscreen(screen, 1);
    vterm_screen_reset(screen, 1);
}

CTerminal::~CTerminal() {
    // Without an end the child has not been reaped, so the pid still belongs to it. The test for a
    // positive pid matters too: kill(-1) would signal every process this user may signal.
    if (childPid > 0 && !end) {
        kill(childPid, SIGKILL);
        reap(true);
    }
    if (masterFd >= 0) {
        close(masterFd);
    }
    vterm_free(vt);
}

void CTerminal::start(const std::string& program, const std::vector<std::string>& args,
                      const std::string& workDir, const Environment& extraEnv) {
    // childPid stays set after the program has ended, so a terminal runs one program in its life.
    if (childPid != -1) {
        throw std::logic_error("the terminal already runs a program");
    }
    // Made before the fork, as the child of a process with threads should not allocate memory. The
    // pointer arrays refer to these texts, which must stay alive and unchanged until the exec.
    std::vector<std::string> argvTexts{program};
    argvTexts.insert(argvTexts.end(), args.begin(), args.end());
    std::vector<std::string> envTexts = childEnvironment(extraEnv);
    std::vector<char*> argv = pointersTo(argvTexts);
    std::vector<char*> envp = pointersTo(envTexts);

    winsize size{};
    size.ws_col = static_cast<unsigned short>(columnCount);
    size.ws_row = static_cast<unsigned short>(rowCount);
    int slaveFd = -1;
    // The size goes in with the creation, so the program finds it right on its first look.
    if (openpty(&masterFd, &slaveFd, nullptr, nullptr, &size) != 0) {
        throw std::system_error(errno, std::generic_category(), "openpty");
    }
    // Read before the program can touch them.
    startingModes = modes();
    const pid_t forked = fork();
    if (forked < 0) {
        throw std::system_error(errno, std::generic_category(), "fork");
    }
    if (forked == 0) {
        close(masterFd);
        // login_tty starts a new session with the slave as controlling terminal and as standard
        // input, output and error. _exit leaves the buffers and exit handlers copied from the test
        // alone.
        if (login_tty(slaveFd) != 0) {
            _exit(126);
        }
        execChild(workDir, argv.data(), envp.data());
    }
    // While the parent held the slave side too, reading the master would not report the end of the
    // program's output.
    close(slaveFd);
    childPid = forked;
    // Another terminal's child must not hold this master open, or closing it hangs up nobody.
    fcntl(masterFd, F_SETFD, FD_CLOEXEC);
    // pump() reads until EAGAIN and sendKeys() relies on it as well; a blocking master would hang
    // both.
    fcntl(masterFd, F_SETFL, fcntl(masterFd, F_GETFL) | O_NONBLOCK);
}

// Returns once the kernel has taken every byte, which does not mean that the program has read
// them. May read output on the way, so the screen can change during the call.
void CTerminal::sendKeys(const std::string& bytes) {
    if (masterFd < 0) {
        throw std::logic_error("the terminal is closed");
    }
    const auto until = steady_clock::now() + defaultDeadline;
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t count = write(masterFd, bytes.data() + written, bytes.size() - written);
        if (count > 0) {
            written += static_cast<std::size_t>(count);
        } else if (errno == EAGAIN) {
            // The program is not reading; keep reading its output so it cannot block on us.
            if (timeLeft(until).count() == 0) {
                throw std::runtime_error("the program does not read its keys");
            }
            pump(milliseconds{10});
        } else if (errno != EINTR) {
            throw std::system_error(errno, std::generic_category(), "writing keys");
        }
    }
}

// The emulator encodes the key, as its bytes depend on modes the program has set: up is ESC [ A
// or, with application cursor keys, ESC O A. The output callback has filled fromEmulator when the
// call returns.
void CTerminal::sendSpecialKey(SpecialKey key) {
    vterm_keyboard_key(vt, Callbacks::vtermKey(key), VTERM_MOD_NONE);
    std::string encoded;
    // Emptied before sending, since sendKeys() may pump, and feed() would then write the same
    // bytes a second time.
    encoded.swap(fromEmulator);
    sendKeys(encoded);
}

void CTerminal::sendLine(const std::string& text) {
    // Carriage return is what the Enter key sends; the terminal's modes decide whether the program
    // reads it as a newline.
    sendKeys(text + "\r");
}

// Writes to the slave side as another process on the same terminal would, so the bytes come back
// as output and are drawn over the program's screen. They show once the master is read.
void CTerminal::writeBesideTheProgram(const std::string& bytes) {
    if (masterFd < 0) {
        throw std::logic_error("the terminal is closed");
    }
    char name[128];
    // O_NOCTTY keeps this terminal from becoming the test's own controlling terminal.
    const int slaveFd = ptsname_r(masterFd, name, sizeof name) != 0
                            ? -1
                            : ::open(name, O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (slaveFd < 0) {
        throw std::system_error(errno, std::generic_category(), "opening the terminal's side");
    }
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t count = write(slaveFd, bytes.data() + written, bytes.size() - written);
        if (count > 0) {
            written += static_cast<std::size_t>(count);
        } else if (errno != EINTR) {
            // Saved because close may change errno.
            const int error = errno;
            close(slaveFd);
            throw std::system_error(error, std::generic_category(), "writing beside the program");
        }
    }
    close(slaveFd);
}

void CTerminal::signal(int signalNumber) {
    // Once reaped, the pid may belong to another process, so nothing is sent after the end is
    // known.
    if (childPid > 0 && !end) {
        kill(childPid, signalNumber);
    }
}

void CTerminal::resize(int columns, int rows) {
    winsize size{};
    size.ws_col = static_cast<unsigned short>(columns);
    size.ws_row = static_cast<unsigned short>(rows);
    // Read what the program sent for the old size first, as a terminal would have shown it.
    pump(milliseconds{0});
    columnCount = columns;
    rowCount = rows;
    vterm_set_size(vt, rows, columns);
    // The kernel tells the program with SIGWINCH. The emulator already has the new size by then,
    // so the redraw falls on the right screen.
    if (masterFd >= 0 && ioctl(masterFd, TIOCSWINSZ, &size) != 0) {
        throw std::system_error(errno, std::generic_category(), "TIOCSWINSZ");
    }
}

// Closing the master hangs up the terminal, as when its window is closed. With outputEnded set,
// the waits no longer touch the descriptor, while waitForExit() can still collect the program's
// end.
void CTerminal::closeTerminal() {
    if (masterFd >= 0) {
        close(masterFd);
        masterFd = -1;
    }
    outputEnded = true;
}

bool CTerminal::waitForText(const std::string& utf8Text, milliseconds deadline) {
    // Rows are joined by line breaks without their trailing blanks, so a text that wraps onto the
    // next row is not found unless the break is part of it.
    return waitUntil([&] { return screenText().find(utf8Text) != std::string::npos; }, deadline);
}

// The condition is looked at before the clock, so it counts even with a zero deadline, and once
// more after the last read. When the output has ended the screen cannot change by reading, and the
// wait gives up early.
bool CTerminal::waitUntil(const std::function<bool()>& condition, milliseconds deadline) {
    const auto until = steady_clock::now() + deadline;
    while (!condition()) {
        const milliseconds left = timeLeft(until);
        if (left.count() == 0 || outputEnded) {
            return false;
        }
        pump(left);
    }
    return true;
}

void CTerminal::readTogether(std::span<CTerminal* const> terminals, milliseconds timeout) {
    std::vector<pollfd> watched;
    for (const CTerminal* terminal : terminals) {
        // A terminal that has ended still takes a place, with -1 for poll to ignore, so that
        // indexes match those of terminals.
        watched.push_back({terminal->outputEnded ? -1 : terminal->masterFd, POLLIN, 0});
    }
    const int ready = poll(watched.data(), watched.size(), static_cast<int>(timeout.count()));
    if (ready < 0 && errno != EINTR) {
        throw std::system_error(errno, std::generic_category(), "poll");
    }
    for (std::size_t index = 0; ready > 0 && index < watched.size(); ++index) {
        if (watched[index].revents != 0) {
            terminals[index]->pump(milliseconds(0));
        }
    }
}

bool CTerminal::waitForQuiet(milliseconds quietFor, milliseconds deadline) {
    const auto until = steady_clock::now() + deadline;
    for (;;) {
        // The last slice may be cut short by the deadline. With quietFor 100 ms and 40 ms left,
        // silence for 40 ms is not enough and gives false. Output that arrives starts the quiet
        // period again.
        const milliseconds slice = std::min(quietFor, timeLeft(until));
        if (outputEnded) {
            return true;
        }
        if (slice.count() == 0) {
            return false;
        }
        if (!pump(slice)) {
            return outputEnded || slice == quietFor;
        }
    }
}

// Goes on reading while it waits, as a program blocked on a full terminal would not exit. It
// returns early only with both the exit and the end of output, so the last screen is complete. At
// the deadline it returns what is known, which may be an end while another process still holds the
// terminal.
std::optional<ProcessEnd> CTerminal::waitForExit(milliseconds deadline) {
    const auto until = steady_clock::now() + deadline;
    for (;;) {
        if (!outputEnded) {
            pump(std::min(exitPumpSlice, timeLeft(until)));
        }
        if (!end) {
            reap(false);
        }
        if (end && outputEnded) {
            return end;
        }
        if (timeLeft(until).count() == 0) {
            return end;
        }
        // pump() no longer waits once the output has ended, so the pause has to be made here.
        if (outputEnded) {
            std::this_thread::sleep_for(reapInterval);
        }
    }
}

std::string CTerminal::text(int column, int row, int length) const {
    std::string found;
    // length counts columns and is cut at the right edge: on 80 columns, 5 from column 78 reads 78
    // to 80.
    const int last = std::min(columnCount, column + length - 1);
    for (int at = column; at <= last; ++at) {
        const VTermScreenCell cell = Callbacks::cell(*this, at, row);
        // A cell nothing was written to reads as a blank, which keeps the columns in line.
        if (cell.chars[0] == 0) {
            found += ' ';
            continue;
        }
        // The right half of a double-width character holds no character of its own.
        if (cell.chars[0] == static_cast<std::uint32_t>(-1)) {
            continue;
        }
        // A cell holds its character first and then the combining marks on it.
        for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && cell.chars[i] != 0; ++i) {
            appendUtf8(found, cell.chars[i]);
        }
    }
    return found;
}

std::string CTerminal::row(int rowNumber) const {
    return rightTrimmed(text(1, rowNumber, columnCount));
}

std::string CTerminal::screenText() const {
    std::string all;
    for (int rowNumber = 1; rowNumber <= rowCount; ++rowNumber) {
        if (rowNumber > 1) {
            all += '\n';
        }
        all += row(rowNumber);
    }
    return all;
}

std::string CTerminal::screenDump() const {
    const Position at = cursor();
    std::string dump = "Screen " + std::to_string(columnCount) + "x" + std::to_string(rowCount) +
                       ", cursor at column " + std::to_string(at.column) + ", row " +
                       std::to_string(at.row) + ":\n";
    for (int rowNumber = 1; rowNumber <= rowCount; ++rowNumber) {
        dump +=
            (rowNumber < 10 ? " " : "") + std::to_string(rowNumber) + " |" + row(rowNumber) + "\n";
    }
    return dump;
}

// The colour set for the cell, or none for the terminal's default. It is not swapped with the
// background when the cell is reversed; reversed() tells that.
std::optional<int> CTerminal::foreground(int column, int row) const {
    const VTermScreenCell cell = Callbacks::cell(*this, column, row);
    return Callbacks::paletteIndex(cell.fg, VTERM_COLOR_IS_DEFAULT_FG(&cell.fg));
}

std::optional<int> CTerminal::background(int column, int row) const {
    const VTermScreenCell cell = Callbacks::cell(*this, column, row);
    return Callbacks::paletteIndex(cell.bg, VTERM_COLOR_IS_DEFAULT_BG(&cell.bg));
}

bool CTerminal::reversed(int column, int row) const {
    return Callbacks::cell(*this, column, row).attrs.reverse != 0;
}

CTerminal::Position CTerminal::cursor() const {
    VTermPos position{};
    vterm_state_get_cursorpos(vterm_obtain_state(vt), &position);
    return Position{position.col + 1, position.row + 1};
}

// Linux keeps one set of modes for both sides of a pseudo-terminal, so the master shows what the
// program set on its own side.
TerminalModes CTerminal::modes() const {
    termios found{};
    if (masterFd < 0 || tcgetattr(masterFd, &found) != 0) {
        throw std::runtime_error("the terminal's modes cannot be read");
    }
    return TerminalModes{found.c_iflag, found.c_oflag, found.c_cflag, found.c_lflag,
                         std::vector<cc_t>(std::begin(found.c_cc), std::end(found.c_cc))};
}

// GoogleTest finds this function beside the type and prints the modes with it when a comparison
// fails.
void PrintTo(const TerminalModes& modes, std::ostream* out) {
    *out << std::hex << "input " << modes.input << ", output " << modes.output << ", control "
         << modes.control << ", local " << modes.local << ", characters";
    // The cast is needed because cc_t is a character type and would be printed as a raw byte.
    for (const cc_t character : modes.controlCharacters) {
        *out << ' ' << static_cast<unsigned>(character);
    }
    *out << std::dec;
}

// Cells go row by row: on 80 columns, column 3 of row 2 is at index 82. A blank gives " ", the
// right half of a double-width character an empty text.
CTerminal::Snapshot CTerminal::snapshot() const {
    Snapshot taken{{}, cursor()};
    for (int rowNumber = 1; rowNumber <= rowCount; ++rowNumber) {
        for (int column = 1; column <= columnCount; ++column) {
            taken.cells.push_back({text(column, rowNumber, 1), foreground(column, rowNumber),
                                   background(column, rowNumber)});
        }
    }
    return taken;
}

// Gives false for a closed terminal, where modes() throws.
bool CTerminal::echoesAndEditsLines() const {
    termios modes{};
    if (masterFd < 0 || tcgetattr(masterFd, &modes) != 0) {
        return false;
    }
    return (modes.c_lflag & ECHO) != 0 && (modes.c_lflag & ICANON) != 0;
}

// Waits up to timeout for output, then takes in everything there is. True only if bytes came;
// false may mean silence, an interrupted wait or the end, and outputEnded tells the last apart.
bool CTerminal::pump(milliseconds timeout) {
    if (outputEnded) {
        return false;
    }
    pollfd watched{masterFd, POLLIN, 0};
    const int ready = poll(&watched, 1, static_cast<int>(timeout.count()));
    if (ready < 0 && errno != EINTR) {
        throw std::system_error(errno, std::generic_category(), "poll");
    }
    // A hangup counts as ready too, so the read below is what discovers the end.
    if (ready <= 0) {
        return false;
    }
    bool arrived = false;
    char buffer[4096];
    for (;;) {
        const ssize_t count = read(masterFd, buffer, sizeof buffer);
        if (count > 0) {
            feed(buffer, static_cast<std::size_t>(count));
            arrived = true;
        } else if (count < 0 && errno == EINTR) {
            continue;
        } else if (count < 0 && errno == EAGAIN) {
            return arrived;
        } else {
            // Linux answers EIO once every holder of the slave side has closed it.
            outputEnded = true;
            return arrived;
        }
    }
}

// Keeps the raw bytes and draws them. The emulator answers the program's queries during
// vterm_input_write, so the answers are ready right after it.
void CTerminal::feed(const char* bytes, std::size_t length) {
    output.append(bytes, length);
    vterm_input_write(vt, bytes, length);
    if (!fromEmulator.empty()) {
        // Already reading: a short answer fits the pty's buffer, so it goes at once or never.
        const ssize_t ignored = write(masterFd, fromEmulator.data(), fromEmulator.size());
        static_cast<void>(ignored);
        // Cleared even if the write failed, or an old answer would go out in front of the next
        // special key.
        fromEmulator.clear();
    }
}

void CTerminal::reap(bool block) {
    int status = 0;
    pid_t reaped = 0;
    do {
        reaped = waitpid(childPid, &status, block ? 0 : WNOHANG);
    } while (reaped < 0 && errno == EINTR);
    // With WNOHANG a program still running gives 0, and end stays empty. After a success the
    // callers do not come here again, as waitpid knows a child only once.
    if (reaped != childPid) {
        return;
    }
    end = processEndFrom(status);
}

} // namespace harness
