/*
 * Measures what a desk spends on saves that are not its own. One desk rests on route 1 while a
 * second sells and cancels seat 1 on route 2, and a watcher program follows the same folder, so
 * both are charged for the same commits. Their counters are read once before the loop and once
 * after it, with a rest awaited after each commit, and the differences become a table and one
 * summary row.
 */
#include "day_folder.h"
#include "desk_driving.h"
#include "desk_watch.h"
#include "floor_measures.h"
#include "program_run.h"

#include <filesystem>
#include <iostream>
#include <stdexcept>

namespace bench {

namespace {

using harness::CTerminal;
using namespace std::chrono_literals;

// Even, so sales and cancellations pair up, 30 of each, and seat 1 is free again before every
// sale.
constexpr int commits = 60;
// The most CPU the idle desk may spend, as a multiple of the watcher's.
constexpr double idleTarget = 2;
// After a commit, the idle desk and the watcher have done with it once neither wrote or ran for
// this long.
constexpr auto restAfterCommit = 20ms;

// Running totals of a process; only the difference between two readings is used.
struct Usage {
    long long cpu;
    long long ticked; // the stat file's, charged by clock ticks
    long sleeps;
};

Usage usageOf(pid_t pid) {
    return {cpuNanoseconds(pid), statCpuNanoseconds(pid), voluntarySleeps(pid)};
}

// Quiet: no output and no CPU spent for a rest.
void waitUntilIdle(CTerminal& desk, pid_t watcher) {
    // The CPU counters are compared across the quiet spell because a process can run without
    // writing to the terminal, and the watcher's work shows only there. After 100 looks without a
    // rest it throws.
    for (int look = 0; look < 100; ++look) {
        const long long deskBefore = cpuNanoseconds(desk.pid());
        const long long watcherBefore = cpuNanoseconds(watcher);
        desk.waitForQuiet(restAfterCommit, 1s);
        if (cpuNanoseconds(desk.pid()) == deskBefore && cpuNanoseconds(watcher) == watcherBefore) {
            return;
        }
    }
    throw std::runtime_error("the idle desk does not come to rest");
}

} // namespace

std::vector<FloorFigure> measureIdleDesk() {
    const std::string folder = makeScratchFolder("idle-desk");
    writeFreeBusFiles(folder);
    CTerminal idle;
    openDesk(idle, folder);
    enterRoute(idle, 1);
    CTerminal seller;
    openDesk(seller, folder);
    enterRoute(seller, 2);
    CPipedProgram watcher({FLOOR_WATCHER, folder}, folder);
    // The nine bytes are "watching\n", written once the watch is in place; a commit made earlier
    // could escape the watcher.
    watcher.receive(9);
    waitUntilIdle(idle, watcher.pid());

    const Usage deskBefore = usageOf(idle.pid());
    const Usage watcherBefore = usageOf(watcher.pid());
    for (int commit = 0; commit < commits; ++commit) {
        const bool sale = commit % 2 == 0;
        if (sale) {
            askSale(seller, 1, "Pasajero1");
        } else {
            askCancellation(seller, 1);
        }
        // Qualified because the loop's counter hides the function of the same name.
        bench::commit(seller, 1, sale ? 'A' : 'x');
        waitUntilIdle(idle, watcher.pid());
    }
    // Read before anything is closed: an ended process has no /proc figures, and closing would add
    // CPU of its own.
    const Usage deskAfter = usageOf(idle.pid());
    const Usage watcherAfter = usageOf(watcher.pid());
    closeDesk(seller);
    closeDesk(idle);
    watcher.finish();
    std::filesystem::remove_all(folder);

    // Nanoseconds to microseconds per commit: 6,000,000 ns more over 60 commits give 100 us.
    const auto perCommit = [](long long before, long long after) {
        return static_cast<double>(after - before) / 1e3 / commits;
    };
    const double deskUs = perCommit(deskBefore.cpu, deskAfter.cpu);
    const double watcherUs = perCommit(watcherBefore.cpu, watcherAfter.cpu);
    const double deskTickedUs = perCommit(deskBefore.ticked, deskAfter.ticked);
    const double watcherTickedUs = perCommit(watcherBefore.ticked, watcherAfter.ticked);
    const double deskWakes = static_cast<double>(deskAfter.sleeps - deskBefore.sleeps) / commits;
    const double watcherWakes =
        static_cast<double>(watcherAfter.sleeps - watcherBefore.sleeps) / commits;
    // Rests on the schedstat figures; the clock-tick ones are only printed.
    const double ratio = deskUs / watcherUs;
    std::cout << "\nAn idle desk on bus 1 while another desk makes " << commits
              << " commits on bus 2, beside a watcher of the folder for IN_MOVED_TO that stats the "
                 "file each event names; CPU from /proc/PID/schedstat, and utime+stime of "
                 "/proc/PID/stat, charged a clock tick at a time and too coarse for the floor\n\n"
              << "| | CPU per commit (us) | utime+stime per commit (us) | wake-ups per commit "
                 "|\n|---|---:|---:|---:|\n"
              << "| idle desk | " << deskUs << " | " << deskTickedUs << " | " << deskWakes << " |\n"
              << "| floor watcher | " << watcherUs << " | " << watcherTickedUs << " | "
              << watcherWakes << " |\n";
    return {{"CPU of an idle desk per commit on another bus", figureText(deskUs, "us"),
             figureText(watcherUs, "us"), ratio, "<= " + figureText(idleTarget, "x"),
             ratio <= idleTarget}};
}

} // namespace bench
