#pragma once

#include "child_process.h"
#include "process_end.h"

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <sys/types.h>
#include <termios.h>
#include <vector>

struct VTerm;
struct VTermScreen;

namespace harness {

using std::chrono::milliseconds;

// Long enough for a loaded machine running the tests in parallel; a wait that holds is quick.
inline constexpr milliseconds defaultDeadline{5000};

// Keys a terminal sends as sequences that depend on the modes the program set (an arrow is
// ESC O A once curses turned keypad mode on), so the emulator chooses the bytes.
enum class SpecialKey { up, down, left, right, home, end, pageUp, pageDown, f1 };

// A terminal's modes as tcgetattr reads them: what a shell finds after the program ends.
struct TerminalModes {
    tcflag_t input = 0;
    tcflag_t output = 0;
    tcflag_t control = 0;
    tcflag_t local = 0;
    std::vector<cc_t> controlCharacters;

    bool operator==(const TerminalModes&) const = default;
};
void PrintTo(const TerminalModes& modes, std::ostream* out);

// One cell of the screen as the clerk sees it.
struct ScreenCell {
    std::string text; // UTF-8; a blank cell reads as a space
    std::optional<int> foreground;
    std::optional<int> background;

    bool operator==(const ScreenCell&) const = default;
};

// A pseudo-terminal with an emulated screen behind it. The program under test writes to the
// slave side; every byte it writes is kept and fed to libvterm, so a test can read the screen a
// clerk would see. Everything runs on the test's thread: the waits read the program's output.
class CTerminal {
public:
    struct Position {
        int column;
        int row;
    };

    explicit CTerminal(int columns = 80, int rows = 25);
    ~CTerminal();
    CTerminal(const CTerminal&) = delete;
    CTerminal& operator=(const CTerminal&) = delete;

    // Starts program (a path, or a name looked up in PATH) on the terminal, in workDir, with
    // the environment childEnvironment gives for extraEnv.
    void start(const std::string& program, const std::vector<std::string>& args = {},
               const std::string& workDir = ".", const Environment& extraEnv = {});

    pid_t pid() const { return childPid; }

    // Types raw bytes, as the keyboard would send them.
    void sendKeys(const std::string& bytes);
    void sendSpecialKey(SpecialKey key);
    // Types text and Enter (a carriage return, as a terminal sends it).
    void sendLine(const std::string& text);
    // Writes to the terminal past the program, as `wall` or `write` does from another login: the
    // screen shows the bytes, and the program knows nothing of them.
    void writeBesideTheProgram(const std::string& bytes);
    void signal(int signalNumber);
    // Gives the terminal a new size, as a clerk dragging the window's corner: the emulated
    // screen takes it and the program gets SIGWINCH.
    void resize(int columns, int rows);
    // Closes our side, as when the clerk's terminal window goes away: the program gets a hang-up
    // and end of input. Nothing more can be read from it.
    void closeTerminal();

    // Each wait reads output until its condition holds or the deadline passes, and answers
    // whether the condition holds. What the program sends at once may arrive in pieces, so wait
    // for the state to be checked, or for the last thing drawn (curses draws top to bottom).
    bool waitForText(const std::string& utf8Text, milliseconds deadline = defaultDeadline);
    bool waitUntil(const std::function<bool()>& condition, milliseconds deadline = defaultDeadline);
    // No output for quietFor, within the deadline.
    bool waitForQuiet(milliseconds quietFor, milliseconds deadline = defaultDeadline);
    // Waits at most timeout for the first output of any of the terminals, then reads what each
    // has sent: screens watched together, so that none is read late for a wait on another.
    static void readTogether(std::span<CTerminal* const> terminals, milliseconds timeout);
    // Reads the program's output to its end and reaps it; nullopt if it still runs at the
    // deadline.
    std::optional<ProcessEnd> waitForExit(milliseconds deadline = defaultDeadline);

    // The screen as UTF-8. Columns and rows count from 1; a blank cell reads as a space.
    std::string text(int column, int row, int length) const;
    // The whole row without its trailing blanks.
    std::string row(int rowNumber) const;
    // Every row, trimmed as row() does, joined by '\n'.
    std::string screenText() const;
    // Palette index of a cell's colours; nullopt is the terminal's default colour.
    std::optional<int> foreground(int column, int row) const;
    std::optional<int> background(int column, int row) const;
    // The cell is drawn in reverse video.
    bool reversed(int column, int row) const;

    // The rows, numbered, and the cursor: for a failure report.
    std::string screenDump() const;

    Position cursor() const;
    bool cursorVisible() const { return cursorShown; }
    bool onAlternateScreen() const { return alternateScreen; }
    // The terminal's own modes: true when it echoes and edits lines (ECHO and ICANON), as a
    // shell expects to find it after a program gave it back.
    bool echoesAndEditsLines() const;
    // The modes now, and as they were when the program started.
    TerminalModes modes() const;
    const TerminalModes& modesAtStart() const { return startingModes; }

    // Every cell, row by row, and the cursor: two screens alike in these look alike to the clerk.
    struct Snapshot {
        std::vector<ScreenCell> cells;
        Position cursor;

        bool operator==(const Snapshot& other) const {
            return cells == other.cells && cursor.column == other.cursor.column &&
                   cursor.row == other.cursor.row;
        }
    };
    Snapshot snapshot() const;

    int columns() const { return columnCount; }
    int rows() const { return rowCount; }

    // Everything the program wrote from a mark on, byte for byte.
    std::size_t mark() const { return output.size(); }
    std::string bytesSince(std::size_t fromMark) const { return output.substr(fromMark); }

private:
    // Reads what arrives within timeout; false when nothing arrived.
    bool pump(milliseconds timeout);
    void feed(const char* bytes, std::size_t length);
    void reap(bool block);
    // libvterm's callbacks, which need its own types.
    struct Callbacks;

    int columnCount;
    int rowCount;
    VTerm* vt = nullptr;
    VTermScreen* screen = nullptr;
    int masterFd = -1;
    pid_t childPid = -1;
    bool outputEnded = false;
    std::optional<ProcessEnd> end;
    std::string output;
    // What the emulator answers or types, waiting to go to the program.
    std::string fromEmulator;
    bool cursorShown = true;
    bool alternateScreen = false;
    TerminalModes startingModes;
};

} // namespace harness
