// A scripted day at the real desk in a pseudo-terminal, counted and timed: the bytes each step
// sends to the terminal beside those of the same screen painted whole and the cells that
// changed on it, what those bytes cost on slow links, how long a key takes to reach a settled
// screen, the start-up against a program that does nothing, one atomic save of
// a bus file, and the desk's peak memory. Figures only: nothing here passes or fails.
//
// A step is settled when the desk is blocked reading its next key again (its /proc entry shows
// it in poll, after one more voluntary sleep than before the key) and every byte it wrote has
// been read. The watch yields the CPU between looks: the kernel hands a key typed into a
// pseudo-terminal to its reader through work queued on the typing CPU, and a watch that spins
// there held the key back by about 3 ms after some steps. A whole paint of the screen standing then
// is had from the desk itself: a SIGWINCH makes its curses erase the terminal and send the whole
// screen again. Beside the wall clock, which also holds the kernel's delivery of the key to a
// sleeping desk, the CPU time the desk itself spent on each step comes from its /proc schedstat,
// and the write calls it made (the terminal's output, and a bus file's save) from its /proc io.

#include "bench_figures.h"
#include "bus/bus.h"
#include "bus/ticket_type.h"
#include "desk_test_fixture.h"
#include "desk_watch.h"
#include "save_timing.h"
#include "store/route_table.h"
#include "stream_capture.h"
#include "terminal.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <map>
#include <numeric>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <sys/statfs.h>
#include <sys/types.h>
#include <thread>
#include <vector>

using namespace bus;
using namespace store;

namespace {

using bench::cpuNanoseconds;
using bench::procField;
using bench::voluntarySleeps;
using harness::CTerminal;
using std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr int rounds = 10;         // visits to each of the five routes
constexpr int changesPerVisit = 6; // sales and cancellations per visit
constexpr int startUpRuns = 25;
constexpr int saveRuns = 50;
// Slow links the desk is reached over: a serial line and a mobile data link, in bits per second,
// with ten bits on the wire for each byte.
constexpr double serialBaud = 9600;
constexpr double mobileBitsPerSecond = 64000;
constexpr double bitsPerByte = 10;
// What a step may cost beyond the cheaper of its diff and a whole paint.
constexpr double byteLimitSlack = 1.02;
constexpr double medianTargetMs = 1.5;
constexpr double p95TargetMs = 2;

long writeCalls(pid_t pid) {
    const std::string value = procField(pid, "io", "syscw:");
    return value.empty() ? -1 : std::stol(value);
}

std::string fileSystemOf(const std::string& path) {
    struct statfs status {};
    if (statfs(path.c_str(), &status) != 0) {
        return "unknown";
    }
    switch (status.f_type) {
    case 0xEF53:
        return "ext4";
    case 0x01021994:
        return "tmpfs";
    case 0x794C7630:
        return "overlayfs";
    case 0x58465342:
        return "xfs";
    case 0x9123683E:
        return "btrfs";
    default: {
        std::ostringstream hex;
        hex << "type 0x" << std::hex << status.f_type;
        return hex.str();
    }
    }
}

void writeFreeBusFiles(const std::string& folder) {
    for (const Route& route : routes()) {
        std::ofstream file(folder + "/" + route.busId + ".txt", std::ios::binary);
        file << "A= 0\nE= 0\nM= 0\nN= 0\nI= 0\n";
        for (int seat = 1; seat <= route.capacity; ++seat) {
            file << seat << " x 0 0 x\n";
        }
    }
}

// Cells that differ between two screens, in text or colour.
std::size_t changedCells(const CTerminal::Snapshot& before, const CTerminal::Snapshot& after) {
    const std::size_t cells = std::min(before.cells.size(), after.cells.size());
    std::size_t changed = std::max(before.cells.size(), after.cells.size()) - cells;
    for (std::size_t cell = 0; cell < cells; ++cell) {
        if (!(before.cells[cell] == after.cells[cell])) {
            ++changed;
        }
    }
    return changed;
}

struct StepCount {
    std::size_t bytes;
    std::size_t cells; // changed on the screen
    double latency;    // ms, wall clock
    double cpu;        // ms the desk ran
    long writes;       // write calls the desk made
};

// The desk on a terminal of its own, driven a key at a time.
class CDeskSession {
public:
    explicit CDeskSession(const std::string& folder) {
        terminal.start(TAQUILLA_BINARY, {}, folder);
        if (!terminal.waitForText(texts::startUpPrompt)) {
            throw std::runtime_error("the desk did not start");
        }
        settle(-1);
        drain();
    }

    // Sends keys and waits for the screen to settle; what it cost.
    StepCount step(const std::string& keys, const std::string& expected) {
        const long sleepsBefore = voluntarySleeps(terminal.pid());
        const long long cpuBefore = cpuNanoseconds(terminal.pid());
        const long writesBefore = writeCalls(terminal.pid());
        const CTerminal::Snapshot before = terminal.snapshot();
        const std::size_t from = terminal.mark();
        const auto sent = steady_clock::now();
        terminal.sendKeys(keys);
        const auto settled = settle(sleepsBefore);
        const double cpu = static_cast<double>(cpuNanoseconds(terminal.pid()) - cpuBefore) / 1e6;
        const long writes = writeCalls(terminal.pid()) - writesBefore;
        drain();
        if (!expected.empty() && terminal.screenText().find(expected) == std::string::npos) {
            throw std::runtime_error("after \"" + keys + "\" the screen lacks \"" + expected +
                                     "\":\n" + terminal.screenDump());
        }
        return {terminal.bytesSince(from).size(), changedCells(before, terminal.snapshot()),
                milliseconds(settled - sent), cpu, writes};
    }

    // The bytes of the screen now standing, painted whole on an erased terminal.
    std::size_t wholePaint() {
        const std::string before = terminal.screenText();
        const long sleepsBefore = voluntarySleeps(terminal.pid());
        const std::size_t from = terminal.mark();
        terminal.signal(SIGWINCH);
        settle(sleepsBefore);
        drain();
        if (terminal.screenText() != before) {
            throw std::runtime_error("the whole paint differs from the screen it repaints");
        }
        return terminal.bytesSince(from).size();
    }

    long peakMemoryKb() const {
        const std::string value = procField(terminal.pid(), "status", "VmHWM:");
        return value.empty() ? -1 : std::stol(value);
    }

    void leave() {
        terminal.sendKeys("\r");
        terminal.waitForExit();
    }

private:
    steady_clock::time_point settle(long sleepsBefore) {
        return bench::settle(terminal, sleepsBefore);
    }

    void drain() { bench::drain(terminal); }

    CTerminal terminal;
};

struct KindTotals {
    std::vector<std::size_t> bytes;
    std::vector<std::size_t> whole;
    std::vector<std::size_t> cells;
    std::vector<double> latencies;
    std::vector<double> cpu;
    std::vector<double> writes;
};

// The day: visits to every route, sales and cancellations that the quotas allow, every view.
class CDay {
public:
    CDay(const std::string& folder, std::uint32_t seed) : desk(folder), random(seed) {
        for (const Route& route : routes()) {
            seats.emplace_back(static_cast<std::size_t>(route.capacity), -1);
        }
    }

    void run() {
        count("main menu (from the start-up screen)", "\r", texts::mainMenuPrompt);
        for (int round = 0; round < rounds; ++round) {
            for (int route = 1; route <= 5; ++route) {
                visit(route);
            }
        }
        desk.step("6", texts::farewell);
        peakKb = desk.peakMemoryKb();
        desk.leave();
    }

    const std::map<std::string, KindTotals>& kinds() const { return byKind; }
    const std::vector<double>& latencies() const { return allLatencies; }
    const std::vector<double>& cpuTimes() const { return allCpu; }
    long peakMemoryKb() const { return peakKb; }
    int changes() const { return changesMade; }
    // The most any one step sent, as a share of a whole paint of the screen it left standing.
    double worstShareOfWholePaint() const { return worstShare; }

private:
    int draw(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); }

    void count(const std::string& kind, const std::string& keys, const std::string& expected) {
        const StepCount cost = desk.step(keys, expected);
        allLatencies.push_back(cost.latency);
        allCpu.push_back(cost.cpu);
        KindTotals& totals = byKind[kind];
        totals.bytes.push_back(cost.bytes);
        totals.cells.push_back(cost.cells);
        totals.latencies.push_back(cost.latency);
        totals.cpu.push_back(cost.cpu);
        totals.writes.push_back(static_cast<double>(cost.writes));
        const std::size_t whole = desk.wholePaint();
        totals.whole.push_back(whole);
        worstShare = std::max(worstShare, static_cast<double>(cost.bytes) /
                                              static_cast<double>(std::max<std::size_t>(whole, 1)));
    }

    void visit(int route) {
        count("bus information panel", std::to_string(route), texts::continuePrompt);
        count("entering a route", "s", texts::routeMenuPrompt);
        count("repaint at an unused key ('7')", "7", texts::routeMenuPrompt);
        for (int change = 0; change < changesPerVisit; ++change) {
            makeChange(route);
        }
        count("seat map view ('3')", "3", texts::seatMapViewPrompt);
        count("route screen after a view", " ", texts::routeMenuPrompt);
        count("sold-ticket list ('4')", "4", "| ASIENTO - NOMBRE -  BOLETO - PRECIO");
        count("route screen after a view", " ", texts::routeMenuPrompt);
        count("sales report ('5')", "5", "|DINERO TOTAL");
        count("route screen after a view", " ", texts::routeMenuPrompt);
        count("main menu (leaving a route)", "6", texts::mainMenuPrompt);
    }

    void makeChange(int route) {
        const Route& settings = routes()[route - 1];
        std::vector<int>& bus = seats[route - 1];
        std::vector<int> free;
        std::vector<int> sold;
        std::array<int, ticketTypes.size()> soldOfType{};
        for (std::size_t k = 0; k < bus.size(); ++k) {
            (bus[k] < 0 ? free : sold).push_back(static_cast<int>(k));
            if (bus[k] >= 0) {
                ++soldOfType[static_cast<std::size_t>(bus[k])];
            }
        }
        ++changesMade;
        if (!free.empty() && (sold.empty() || draw(1, 100) <= 60)) {
            std::vector<int> types;
            for (int type = 0; type < static_cast<int>(ticketTypes.size()); ++type) {
                if (soldOfType[type] <
                    quotaOf(settings.quotas, ticketTypes[type]).value_or(settings.capacity)) {
                    types.push_back(type);
                }
            }
            const int seat = free[draw(0, static_cast<int>(free.size()) - 1)];
            const int type = types[draw(0, static_cast<int>(types.size()) - 1)];
            count("sale: opening the dialogue ('1')", "1", "seleccione numero de asiento");
            count("sale: the seat typed", std::to_string(seat + 1) + "\r", texts::namePrompt);
            count("sale: the name typed", "Pasajero" + std::to_string(changesMade) + "\r",
                  harness::lastTicketType);
            count("sale: the type key", std::string(1, ticketTypes[type].key), texts::answerHint);
            count("route redraw after a sale", "s", texts::routeMenuPrompt);
            bus[static_cast<std::size_t>(seat)] = type;
            return;
        }
        const int seat = sold[draw(0, static_cast<int>(sold.size()) - 1)];
        count("cancellation: opening the dialogue ('2')", "2", "seleccione numero de asiento");
        count("cancellation: the seat typed", std::to_string(seat + 1) + "\r", texts::answerHint);
        count("route redraw after a cancellation", "s", texts::routeMenuPrompt);
        bus[static_cast<std::size_t>(seat)] = -1;
    }

    CDeskSession desk;
    std::mt19937 random;
    std::vector<std::vector<int>> seats; // type index of each seat, -1 when free
    std::map<std::string, KindTotals> byKind;
    std::vector<double> allLatencies;
    std::vector<double> allCpu;
    long peakKb = -1;
    int changesMade = 0;
    double worstShare = 0;
};

// From the start to the first screen shown whole, against /bin/true from its start to its end,
// which shows as the end of its output: the harness reaps a program only every few ms.
std::pair<double, double> startUpTimes(const std::string& folder) {
    std::vector<double> desk;
    std::vector<double> trivial;
    for (int run = 0; run < startUpRuns; ++run) {
        {
            CTerminal terminal;
            const auto started = steady_clock::now();
            terminal.start(TAQUILLA_BINARY, {}, folder);
            if (!terminal.waitForText(texts::startUpPrompt)) {
                throw std::runtime_error("the desk did not start");
            }
            desk.push_back(milliseconds(steady_clock::now() - started));
            terminal.signal(SIGKILL);
            terminal.waitForExit();
        }
        CTerminal terminal;
        const auto started = steady_clock::now();
        terminal.start("/bin/true", {}, folder);
        terminal.waitForText("\x01");
        trivial.push_back(milliseconds(steady_clock::now() - started));
        terminal.waitForExit();
    }
    return {percentile(desk, 0.5), percentile(trivial, 0.5)};
}

// The folder store's save of bus 1 half sold, in the folder the desk works in.
std::pair<double, double> saveTimes(const std::string& folder) {
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(folder);
    std::vector<double> times;
    {
        const CCoutCapture silenced(CCoutCapture::discard);
        const Route& route = routes()[0];
        CBus bus(route.busId.c_str(), route.destination.c_str(), route.capacity);
        std::ostringstream text;
        text << "A= 5\nE= 5\nM= 0\nN= 0\nI= 0\n";
        for (int seat = 1; seat <= route.capacity; ++seat) {
            text << seat
                 << (seat <= 10 ? (seat <= 5 ? " A 150 1 Pasajero" : " E 127.5 1 Alumno")
                                : " x 0 0 x")
                 << (seat <= 10 ? std::to_string(seat) : "") << "\n";
        }
        std::istringstream in(text.str());
        bus.load(in);
        times = timeBusFileSaves(bus, saveRuns);
        if (times.empty()) {
            throw std::runtime_error("the save failed");
        }
    }
    std::filesystem::current_path(before);
    return {percentile(times, 0.5), percentile(times, 0.95)};
}

std::string cpuModel() {
    std::ifstream info("/proc/cpuinfo");
    for (std::string line; std::getline(info, line);) {
        if (line.starts_with("model name")) {
            return line.substr(line.find(':') + 2);
        }
    }
    return "unknown";
}

std::string today() {
    const std::time_t now = std::time(nullptr);
    char text[16];
    std::strftime(text, sizeof text, "%Y-%m-%d", std::localtime(&now));
    return text;
}

double mean(const std::vector<std::size_t>& values) {
    if (values.empty()) {
        return 0;
    }
    return static_cast<double>(std::accumulate(values.begin(), values.end(), std::size_t{0})) /
           static_cast<double>(values.size());
}

} // namespace

int main() {
    std::string pattern = (std::filesystem::current_path() / "desk-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::string folder = pattern;
    writeFreeBusFiles(folder);

    CDay day(folder, 2024);
    day.run();
    const auto [deskStart, trivialStart] = startUpTimes(folder);
    const auto [saveMedian, save95] = saveTimes(folder);
    const std::string fileSystem = fileSystemOf(folder);
    std::filesystem::remove_all(folder);

    std::cout << std::fixed << std::setprecision(2);
    std::cout << "Taquilla benchmark, " << today() << ", " << std::thread::hardware_concurrency()
              << " CPUs, " << cpuModel() << ", desk folder on " << fileSystem << "\n"
              << day.changes() << " sales and cancellations over " << rounds
              << " visits to each route, every view opened on each visit\n\n";

    std::cout
        << "| step | steps | bytes per step (mean) | most | whole paint (mean) | ratio "
           "| cells changed (mean) | bytes per changed cell | s at 9,600 baud | s at 64 kbit/s "
           "| key to screen (median ms) | (p95 ms) | desk CPU (median ms) "
           "| write calls (median) |\n"
        << "|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|\n";
    double slowestMedian = 0;
    double slowestP95 = 0;
    for (const auto& [kind, totals] : day.kinds()) {
        const double stepMean = mean(totals.bytes);
        const double wholeMean = mean(totals.whole);
        const double cellsMean = mean(totals.cells);
        const std::size_t most = *std::max_element(totals.bytes.begin(), totals.bytes.end());
        const double stepMedian = percentile(totals.latencies, 0.5);
        const double stepP95 = percentile(totals.latencies, 0.95);
        slowestMedian = std::max(slowestMedian, stepMedian);
        slowestP95 = std::max(slowestP95, stepP95);
        std::cout << "| " << kind << " | " << totals.bytes.size() << " | " << stepMean << " | "
                  << most << " | " << wholeMean << " | " << stepMean / wholeMean << " | "
                  << cellsMean << " | ";
        if (cellsMean > 0) {
            std::cout << stepMean / cellsMean << " | ";
        } else {
            std::cout << "- | ";
        }
        std::cout << stepMean * bitsPerByte / serialBaud << " | "
                  << stepMean * bitsPerByte / mobileBitsPerSecond << " | " << stepMedian << " | "
                  << stepP95 << " | " << percentile(totals.cpu, 0.5) << " | "
                  << percentile(totals.writes, 0.5) << " |\n";
    }

    const double median = percentile(day.latencies(), 0.5);
    const double p95 = percentile(day.latencies(), 0.95);
    std::cout << "\nKey to settled screen over " << day.latencies().size() << " steps: median "
              << median << " ms, 95th percentile " << p95
              << " ms; the desk's own CPU time per step: median " << percentile(day.cpuTimes(), 0.5)
              << " ms, 95th percentile " << percentile(day.cpuTimes(), 0.95) << " ms\n"
              << "Start-up to the first screen: " << deskStart << " ms; /bin/true under the same "
              << "harness " << trivialStart << " ms; ratio " << deskStart / trivialStart << "\n"
              << "One atomic save of bus 1 (the folder store's save, fsyncs included): median "
              << saveMedian << " ms, 95th percentile " << save95 << " ms over " << saveRuns
              << " saves\n"
              << "Peak resident memory of the desk (VmHWM): " << day.peakMemoryKb() / 1024.0
              << " MB\n\n";

    const auto& kinds = day.kinds();
    // An unused key repaints the whole screen, so a screen a message wrote over comes back.
    const KindTotals& repaint = kinds.at("repaint at an unused key ('7')");
    const KindTotals& afterSale = kinds.at("route redraw after a sale");
    const double repaintShare = mean(repaint.bytes) / mean(repaint.whole);
    const double saleShare = mean(afterSale.bytes) / mean(afterSale.whole);
    const double worstShare = day.worstShareOfWholePaint();
    std::cout << "Targets: every step at most its whole paint (+2%): worst " << worstShare << " ("
              << verdict(worstShare <= byteLimitSlack)
              << "); an unused key repaints whole (>= 0.98 of a whole paint): " << repaintShare
              << " (" << verdict(repaintShare >= 0.98)
              << "); redraw after a sale <= 1/4 of a whole paint: " << saleShare << " ("
              << verdict(saleShare <= 0.25) << "); every step's median < " << medianTargetMs
              << " ms: slowest " << slowestMedian << " (" << verdict(slowestMedian < medianTargetMs)
              << "), p95 < " << p95TargetMs << " ms: slowest " << slowestP95 << " ("
              << verdict(slowestP95 < p95TargetMs) << "); key to screen median < 2 ms: " << median
              << " (" << verdict(median < 2) << "); start-up < 20 ms: " << deskStart << " ("
              << verdict(deskStart < 20) << "); peak memory < 8 MB: " << day.peakMemoryKb() / 1024.0
              << " (" << verdict(day.peakMemoryKb() < 8 * 1024) << ")\n";
    return 0;
}
