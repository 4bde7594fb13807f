/*
 * Drives one desk through its screens by sending keys and waiting for the text of the next screen.
 * Untimed steps go through expect, which looks for the text before it waits for sleep. The two
 * timed ones, openDesk and commit, take their end from settle and check the screen only
 * afterwards, so that check is not measured. Calls follow the screens: openDesk, enterRoute, then
 * askSale or askCancellation, each answered by commit, and closeDesk last.
 */
#include "desk_driving.h"

#include "bench_figures.h"
#include "desk/screen_texts.h"
#include "desk_test_fixture.h"
#include "desk_watch.h"
#include "screen_reading.h"

#include <csignal>
#include <stdexcept>

namespace bench {

namespace {

// A start or a commit over a long journal may take seconds on today's desk.
constexpr std::chrono::milliseconds slowStep{30000};

// The text comes first: once it shows, the keys before it have been handled, so any sleep will do
// and settle gets -1.
void expect(harness::CTerminal& desk, const std::string& text) {
    if (!desk.waitForText(text, slowStep)) {
        throw std::runtime_error("the desk does not show \"" + text + "\":\n" + desk.screenDump());
    }
    settle(desk, -1, slowStep);
    drain(desk);
}

} // namespace

double openDesk(harness::CTerminal& desk, const std::string& folder,
                const harness::Environment& environment) {
    const auto started = steady_clock::now();
    desk.start(TAQUILLA_BINARY, {}, folder, environment);
    if (!desk.waitForText(texts::startUpPrompt, slowStep)) {
        throw std::runtime_error("the desk did not start:\n" + desk.screenDump());
    }
    // Counted before the key, so that settle accepts only a sleep begun after this point.
    const long sleepsBefore = voluntarySleeps(desk.pid());
    desk.sendKeys("\r");
    const auto settled = settle(desk, sleepsBefore, slowStep);
    expect(desk, texts::mainMenuPrompt);
    return milliseconds(settled - started);
}

void enterRoute(harness::CTerminal& desk, int route) {
    desk.sendKeys(std::to_string(route));
    expect(desk, texts::continuePrompt);
    desk.sendKeys("s");
    expect(desk, texts::routeMenuPrompt);
}

void askSale(harness::CTerminal& desk, int seat, const std::string& passenger) {
    desk.sendKeys("1");
    expect(desk, texts::seatPrompt);
    desk.sendLine(std::to_string(seat));
    expect(desk, texts::namePrompt);
    desk.sendLine(passenger);
    expect(desk, harness::lastTicketType);
    desk.sendKeys("1");
    expect(desk, texts::answerHint);
}

void askCancellation(harness::CTerminal& desk, int seat) {
    desk.sendKeys("2");
    expect(desk, texts::seatPrompt);
    desk.sendLine(std::to_string(seat));
    expect(desk, texts::answerHint);
}

// Seat 4 sold to an adult must read "4 A", three characters from its cell; seat 12 free must read
// "12 x", four.
bool showsSeat(const harness::CTerminal& desk, int seat, char letter) {
    const harness::CellPosition at = harness::seatCell(seat);
    const std::string cell = std::to_string(seat) + ' ' + letter;
    return desk.text(at.column, at.row, static_cast<int>(cell.size())) == cell;
}

double commit(harness::CTerminal& desk, int seat, char letter) {
    const long sleepsBefore = voluntarySleeps(desk.pid());
    const auto sent = steady_clock::now();
    desk.sendKeys("s");
    const auto settled = settle(desk, sleepsBefore, slowStep);
    drain(desk);
    // Being asleep does not prove the sale or cancellation went through; the seat's letter does,
    // checked outside the measured time.
    if (!desk.waitUntil([&] { return showsSeat(desk, seat, letter); }, slowStep)) {
        throw std::runtime_error("the commit of seat " + std::to_string(seat) + " did not show:\n" +
                                 desk.screenDump());
    }
    return milliseconds(settled - sent);
}

void closeDesk(harness::CTerminal& desk) {
    desk.signal(SIGTERM);
    desk.waitForExit(slowStep);
}

} // namespace bench
