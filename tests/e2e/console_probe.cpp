// A small program of the console tests' own: it opens a console session, draws or reads what
// the scenario named on its command line asks for, waits for one key so the screen can be
// inspected, and closes the session.

#include "console/console.h"
#include "console/session.h"

#include <cerrno>
#include <cstdio>
#include <functional>
#include <iostream>
#include <map>
#include <string>
#include <unistd.h>

namespace {

// Each palette number on its own background, in the next number's colour, then erased.
void colours() {
    console::clrscr();
    for (int colour = 0; colour < 8; ++colour) {
        console::gotoxy(10 + 3 * colour, 4);
        console::textbackground(colour);
        console::textcolor((colour + 1) % 8);
        console::cprintf("%d", colour);
    }
    console::getch();
    console::clrscr();
    std::cout << "cleared" << std::endl;
}

// Stream text around a coloured cell, as the menus write beside the seat map's counters.
void stream() {
    console::clrscr();
    console::gotoxy(40, 5);
    console::textbackground(console::red);
    console::textcolor(console::lightGrey);
    console::cprintf("RIGHT");
    console::gotoxy(1, 5);
    std::cout << "left" << std::endl;
    std::cout << "next";
    console::gotoxy(75, 10);
    std::cout << "0123456789";
}

void tabs() {
    console::clrscr();
    std::cout << "a\tb\tc\n1234567\tq\n12345678\tr\n";
}

void scroll() {
    console::clrscr();
    for (int line = 1; line <= 30; ++line) {
        std::cout << "line " << line << '\n';
    }
}

void cp1252() {
    console::clrscr();
    std::cout << "Ni\xF1os \x80 \xBFQu\xE9?" << std::endl;
    console::cprintf("A\xF1o \xC1rbol");
}

// Control characters in both channels, as a bus file could hold them in a name.
void controls() {
    std::cout << "a\x1b[2Jb\x07"
                 "c\rd\x7f"
                 "e\tf\x9bg"
              << std::endl;
    console::cprintf("\x1b]0;X\x07");
}

std::string hexBytes(const std::string& bytes) {
    std::string hex;
    for (const char byte : bytes) {
        char digits[4];
        std::snprintf(digits, sizeof digits, "%02X", static_cast<unsigned char>(byte));
        hex += (hex.empty() ? "" : " ") + std::string(digits);
    }
    return hex;
}

void word() {
    console::clrscr();
    console::gotoxy(3, 4);
    std::cout << "Nombre: ";
    std::string typed;
    std::cin >> typed;
    console::gotoxy(3, 6);
    std::cout << hexBytes(typed);
}

// Every key's code until input ends; special keys all look alike to the desk.
void keyLoop() {
    for (;;) {
        const int key = console::getch();
        if (key == console::endOfInput) {
            break;
        }
        if (key >= console::specialKeyBase) {
            std::cout << "[special]";
        } else {
            std::cout << '[' << key << ']';
        }
    }
    std::cout << "END" << std::endl;
}

void keys() {
    console::clrscr();
    std::cout << "ready" << std::endl;
    keyLoop();
}

// A screen of coloured rows and stream text; 'r' draws it all again, any other key moves only
// the counter on the last row, so the two can be compared.
void redraw() {
    int counter = 0;
    int key = 'r';
    while (key != console::endOfInput) {
        if (key == 'r') {
            console::clrscr();
            for (int row = 1; row <= 20; ++row) {
                console::gotoxy(1, row);
                console::textbackground(row % 8);
                console::textcolor(7 - row % 8);
                console::cprintf("%02d seats 1 to 40 of the bus, with their colours", row);
                std::cout << "\tfree " << row;
            }
        }
        console::gotoxy(1, 24);
        std::cout << "counter " << counter++;
        key = console::getch();
    }
}

// A screen drawn ahead while the probe waits for a key outside the console, as a desk waits for
// its disk; then 'k' keeps it and draws it again, any other key drops it for another.
void ahead() {
    console::clrscr();
    std::cout << "before";
    console::getch();
    console::drawWhileWaiting([] {
        console::clrscr();
        console::gotoxy(10, 5);
        console::textbackground(console::blue);
        console::cprintf("made");
    });
    console::prepareWhileWaiting();
    console::drawWhileWaiting({});
    char key = 0;
    while (read(STDIN_FILENO, &key, 1) < 0 && errno == EINTR) {
    }
    if (key != 'k') {
        console::dropPreparedScreen();
        console::clrscr();
        console::gotoxy(1, 3);
        std::cout << "not made";
        return;
    }
    console::clrscr();
    console::gotoxy(10, 5);
    console::textbackground(console::blue);
    console::cprintf("made");
}

// Everything at once, for plain mode: positioning and colours, text, a word, then keys.
void script() {
    console::clrscr();
    console::gotoxy(5, 5);
    console::textcolor(console::red);
    console::cprintf("[%d]", 7);
    std::cout << "Ni\xF1os" << std::endl;
    std::string typed;
    std::cin >> typed;
    std::cout << "word: " << hexBytes(typed) << std::endl;
    keyLoop();
}

const std::map<std::string, std::function<void()>> scenarios{
    {"colours", colours}, {"stream", stream},     {"tabs", tabs},   {"scroll", scroll},
    {"cp1252", cp1252},   {"word", word},         {"keys", keys},   {"redraw", redraw},
    {"script", script},   {"controls", controls}, {"ahead", ahead},
};

} // namespace

int main(int argc, char** argv) {
    const auto scenario = argc > 1 ? scenarios.find(argv[1]) : scenarios.end();
    if (scenario == scenarios.end()) {
        std::cerr << "usage: console_probe SCENARIO\n";
        return 2;
    }
    console::CSession session;
    if (!session.isOpen()) {
        std::cerr << session.refusal() << '\n';
        return 1;
    }
    scenario->second();
    // Output reaches the terminal at a wait; this one lets the test read the screen.
    console::getch();
    session.close();
    return 0;
}
