// Several desks selling on one bus through the real program, each in a pseudo-terminal of its
// own: commits per second in all when every desk answers 's' at once, the time from one desk's
// 's' to the sale showing on another desk's screen, and the bytes every other desk receives for
// that commit. Figures only: nothing here passes or fails.

#include "bench_figures.h"
#include "desk/screen_texts.h"
#include "desk_test_fixture.h"
#include "screen_reading.h"
#include "terminal.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

namespace {

using harness::CTerminal;
using std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr int deskCounts[] = {1, 2, 4, 8, 16};
constexpr int seatCount = 20;
constexpr int rounds = 6;

void fail(const std::string& what) {
    std::cerr << "windows_bench: " << what << std::endl;
    std::exit(1);
}

bool showsSeat(const CTerminal& desk, int seat, const std::string& cell) {
    const harness::CellPosition at = harness::seatCell(seat);
    return desk.text(at.column, at.row, static_cast<int>(cell.size())) == cell;
}

std::unique_ptr<CTerminal> openDesk(const std::string& folder) {
    auto desk = std::make_unique<CTerminal>();
    desk->start(TAQUILLA_BINARY, {}, folder);
    if (!desk->waitForText(texts::startUpPrompt)) {
        fail("no start-up screen");
    }
    desk->sendKeys("\r");
    if (!desk->waitForText(texts::mainMenuPrompt)) {
        fail("no main menu");
    }
    desk->sendKeys("1");
    desk->waitForText(texts::continuePrompt);
    desk->sendKeys("s");
    if (!desk->waitForText(texts::routeMenuPrompt)) {
        fail("no route screen");
    }
    return desk;
}

// Up to the question of a sale (as an adult) or a cancellation of the seat.
void ask(CTerminal& desk, int seat, bool sale) {
    desk.sendKeys(sale ? "1" : "2");
    desk.waitForText(texts::seatPrompt);
    desk.sendLine(std::to_string(seat));
    if (sale) {
        desk.waitForText(texts::namePrompt);
        desk.sendLine("Pasajero" + std::to_string(seat));
        desk.waitForText(harness::lastTicketType);
        desk.sendKeys("1");
    }
    if (!desk.waitForText(texts::answerHint)) {
        fail("no question for seat " + std::to_string(seat));
    }
}

struct Figures {
    double commitsPerSecond = 0;
    std::vector<double> seenAfter;    // ms from an 's' to the sale on another desk's screen
    std::vector<double> bytesPerDesk; // what each other desk received for that commit
};

Figures measure(const std::string& folder, int deskCount) {
    std::vector<std::unique_ptr<CTerminal>> desks;
    for (int k = 0; k < deskCount; ++k) {
        desks.push_back(openDesk(folder));
    }
    Figures figures;
    int commits = 0;
    double busyMs = 0;
    // Every desk answers at once: seats 1..n sold, then cancelled, round after round.
    for (int round = 0; round < rounds; ++round) {
        const bool sale = round % 2 == 0;
        for (int k = 0; k < deskCount; ++k) {
            ask(*desks[static_cast<std::size_t>(k)], k + 1, sale);
        }
        const auto started = steady_clock::now();
        for (auto& desk : desks) {
            desk->sendKeys("s");
        }
        for (int k = 0; k < deskCount; ++k) {
            CTerminal& desk = *desks[static_cast<std::size_t>(k)];
            const std::string cell = std::to_string(k + 1) + (sale ? " A" : " x");
            if (!desk.waitUntil([&] { return showsSeat(desk, k + 1, cell); })) {
                fail("a commit did not come back");
            }
        }
        busyMs += milliseconds(steady_clock::now() - started);
        commits += deskCount;
    }
    figures.commitsPerSecond = commits / (busyMs / 1000.0);

    // One desk sells, the others watch: how soon and at what cost each sees it.
    if (deskCount > 1) {
        for (int seat = seatCount; seat > seatCount - rounds; --seat) {
            for (std::size_t k = 1; k < desks.size(); ++k) {
                desks[k]->waitForQuiet(20ms);
            }
            std::vector<std::size_t> marks;
            for (const auto& desk : desks) {
                marks.push_back(desk->mark());
            }
            ask(*desks[0], seat, true);
            const auto started = steady_clock::now();
            desks[0]->sendKeys("s");
            const std::string cell = std::to_string(seat) + " A";
            CTerminal& watcher = *desks[1];
            if (!watcher.waitUntil([&] { return showsSeat(watcher, seat, cell); })) {
                fail("the sale did not reach another desk");
            }
            figures.seenAfter.push_back(milliseconds(steady_clock::now() - started));
            for (std::size_t k = 1; k < desks.size(); ++k) {
                desks[k]->waitUntil([&] { return showsSeat(*desks[k], seat, cell); });
                desks[k]->waitForQuiet(20ms);
                figures.bytesPerDesk.push_back(
                    static_cast<double>(desks[k]->bytesSince(marks[k]).size()));
            }
        }
    }
    for (auto& desk : desks) {
        desk->signal(SIGTERM);
        desk->waitForExit();
    }
    return figures;
}

void writeFreeBusFiles(const std::string& folder) {
    for (int bus = 1; bus <= 5; ++bus) {
        std::ofstream(folder + "/" + harness::busFileName(bus))
            << harness::busFileText(harness::busCapacities[bus - 1]);
    }
}

} // namespace

int main() {
    std::cout << std::fixed << std::setprecision(2)
              << "\nSeveral desks on bus 1, each in a pseudo-terminal of its own (" << rounds
              << " rounds of every desk answering 's' at once; then " << rounds
              << " sales by one desk watched by the others)\n\n"
              << "| desks | commits per second | seen on another desk (median ms) | (95th "
                 "percentile ms) | bytes to each other desk per commit |\n"
              << "|---:|---:|---:|---:|---:|\n";
    for (const int deskCount : deskCounts) {
        std::string pattern = (std::filesystem::current_path() / "windows-bench-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) {
            std::perror("mkdtemp");
            return 1;
        }
        writeFreeBusFiles(pattern);
        const Figures figures = measure(pattern, deskCount);
        std::filesystem::remove_all(pattern);
        std::cout << "| " << deskCount << " | " << figures.commitsPerSecond << " | ";
        if (figures.seenAfter.empty()) {
            std::cout << "- | - | - |\n";
            continue;
        }
        const double bytes =
            std::accumulate(figures.bytesPerDesk.begin(), figures.bytesPerDesk.end(), 0.0) /
            static_cast<double>(figures.bytesPerDesk.size());
        std::cout << percentile(figures.seenAfter, 0.5) << " | "
                  << percentile(figures.seenAfter, 0.95) << " | " << bytes << " |\n";
    }
    return 0;
}
