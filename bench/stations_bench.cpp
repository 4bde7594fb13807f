// The folder and the base side by side, each through the real desks in pseudo-terminals of their
// own: commits per second when every desk answers 's' at once, the time from one desk's 's' to
// the change on its own screen and on another desk's, and, for the base, the round trips a commit
// makes to the server, counted as the desk's sends on its socket under strace. The base is a
// server of the bench's own on this machine, its WAL synced as a station's would be. Figures
// only: nothing here passes or fails, but the base's targets at the most desks are said.

#include "bench_figures.h"
#include "day_folder.h"
#include "desk/screen_texts.h"
#include "desk_test_fixture.h"
#include "pg_cluster.h"
#include "piped_run.h"
#include "process_watch.h"
#include "screen_reading.h"
#include "store/route_table.h"
#include "terminal.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using harness::CTerminal;
using std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr int deskCounts[] = {1, 2, 4, 8, 16, 64};
// Even, so every seat is free again after them.
constexpr int burstRounds = 4;
// Desk 0 sells seats 1 to 10 of bus 1 and cancels them again, the next desk on bus 1 watching.
constexpr int watchedSeats = 10;
// Sales and cancellations of seats 11 to 15 whose sends are counted.
constexpr int tracedSeats = 5;
constexpr auto stepDeadline = 30s;

constexpr double commitTargetMs = 5;
constexpr double seenTargetMs = 20;
constexpr double roundTripTarget = 3;

struct Station {
    std::string name;
    std::string folder;
    harness::Environment environment;
    bool base;
};

struct Place {
    int route;
    int seat;
};

// Desk k's seat in a burst: the buses filled in turn, none past the station's seats.
std::optional<Place> burstPlace(int desk) {
    int first = 0;
    for (const store::Route& route : store::routes()) {
        if (desk < first + route.capacity) {
            return Place{static_cast<int>(&route - store::routes().data()) + 1, desk - first + 1};
        }
        first += route.capacity;
    }
    return std::nullopt;
}

int routeOf(int desk) {
    const std::optional<Place> place = burstPlace(desk);
    return place ? place->route : 1;
}

void expect(CTerminal& desk, const std::string& text) {
    if (!desk.waitForText(text, stepDeadline)) {
        throw std::runtime_error("the desk does not show \"" + text + "\":\n" + desk.screenDump());
    }
}

bool showsSeat(const CTerminal& desk, int seat, bool sold) {
    const harness::CellPosition at = harness::seatCell(seat);
    const std::string cell = std::to_string(seat) + (sold ? " A" : " x");
    // The dialogue's own map shows the seat as it was: a change there is the route screen back.
    return desk.text(at.column, at.row, static_cast<int>(cell.size())) == cell;
}

std::unique_ptr<CTerminal> openDesk(const Station& station, int route) {
    auto desk = std::make_unique<CTerminal>();
    desk->start(TAQUILLA_BINARY, {}, station.folder, station.environment);
    expect(*desk, texts::startUpPrompt);
    desk->sendKeys("\r");
    expect(*desk, texts::mainMenuPrompt);
    desk->sendKeys(std::to_string(route));
    expect(*desk, texts::continuePrompt);
    desk->sendKeys("s");
    expect(*desk, texts::routeMenuPrompt);
    if (!desk->waitUntil([&] { return showsSeat(*desk, 1, false); }, stepDeadline)) {
        throw std::runtime_error("no seat map:\n" + desk->screenDump());
    }
    return desk;
}

// Up to the question of a sale (as an adult) or a cancellation of the seat.
void ask(CTerminal& desk, int seat, bool sale) {
    desk.sendKeys(sale ? "1" : "2");
    expect(desk, texts::seatPrompt);
    desk.sendLine(std::to_string(seat));
    if (sale) {
        expect(desk, texts::namePrompt);
        desk.sendLine("Pasajero" + std::to_string(seat));
        expect(desk, harness::lastTicketType);
        desk.sendKeys("1");
    }
    expect(desk, texts::answerHint);
}

// strace counting the desk's sends: each of the desk's round trips to the server is one.
class CSendCount {
public:
    explicit CSendCount(pid_t desk) : log(std::filesystem::current_path() / "sends.strace") {
        tracer = fork();
        if (tracer == 0) {
            execl(harness::stracePath, "strace", "-qq", "-e", "trace=sendto,sendmsg", "-e",
                  "signal=none", "-o", log.c_str(), "-p", std::to_string(desk).c_str(),
                  static_cast<char*>(nullptr));
            _exit(127);
        }
        const auto until = steady_clock::now() + stepDeadline;
        while (procTracer(desk) == 0) {
            if (steady_clock::now() > until) {
                throw std::runtime_error("strace did not take the desk");
            }
            std::this_thread::yield();
        }
    }
    ~CSendCount() {
        if (tracer > 0) {
            kill(tracer, SIGINT);
            waitpid(tracer, nullptr, 0);
        }
        std::filesystem::remove(log);
    }
    CSendCount(const CSendCount&) = delete;
    CSendCount& operator=(const CSendCount&) = delete;

    // Stops tracing; the sends it saw.
    int finish() {
        kill(tracer, SIGINT);
        waitpid(tracer, nullptr, 0);
        tracer = -1;
        std::ifstream in(log);
        int sends = 0;
        for (std::string line; std::getline(in, line);) {
            sends += line.starts_with("sendto(") || line.starts_with("sendmsg(") ? 1 : 0;
        }
        return sends;
    }

private:
    static pid_t procTracer(pid_t desk) {
        std::ifstream status("/proc/" + std::to_string(desk) + "/status");
        for (std::string line; std::getline(status, line);) {
            if (line.starts_with("TracerPid:")) {
                return static_cast<pid_t>(std::stol(line.substr(10)));
            }
        }
        return 0;
    }

    std::filesystem::path log;
    pid_t tracer = -1;
};

struct Figures {
    double commitsPerSecond = 0;
    std::vector<double> commitMs; // from desk 0's 's' to the change on its own screen
    std::vector<double> seenMs;   // from desk 0's 's' to the change on the watcher's screen
    double roundTrips = -1;
};

double burst(std::vector<std::unique_ptr<CTerminal>>& desks, bool sale) {
    std::vector<std::size_t> committing;
    for (std::size_t k = 0; k < desks.size(); ++k) {
        if (const std::optional<Place> place = burstPlace(static_cast<int>(k))) {
            ask(*desks[k], place->seat, sale);
            committing.push_back(k);
        }
    }
    const auto started = steady_clock::now();
    for (const std::size_t k : committing) {
        desks[k]->sendKeys("s");
    }
    for (const std::size_t k : committing) {
        CTerminal& desk = *desks[k];
        const int seat = burstPlace(static_cast<int>(k))->seat;
        if (!desk.waitUntil([&] { return showsSeat(desk, seat, sale); }, stepDeadline)) {
            throw std::runtime_error("a commit did not come back:\n" + desk.screenDump());
        }
    }
    const double busy = milliseconds(steady_clock::now() - started);
    return static_cast<double>(committing.size()) / (busy / 1000);
}

// Desk 0's commit of the seat, with the moments it showed on its own screen and on the watcher's,
// both screens read as their bytes arrive.
void watchedCommit(std::vector<std::unique_ptr<CTerminal>>& desks, int seat, bool sale,
                   Figures& figures) {
    CTerminal& seller = *desks[0];
    CTerminal* watcher = nullptr;
    for (std::size_t k = 1; k < desks.size() && watcher == nullptr; ++k) {
        watcher = routeOf(static_cast<int>(k)) == 1 ? desks[k].get() : nullptr;
    }
    std::vector<CTerminal*> watched{&seller};
    if (watcher != nullptr) {
        watched.push_back(watcher);
    }
    ask(seller, seat, sale);
    const auto started = steady_clock::now();
    seller.sendKeys("s");
    std::optional<double> own;
    std::optional<double> seen;
    while (!own || (watcher != nullptr && !seen)) {
        if (steady_clock::now() - started > stepDeadline) {
            throw std::runtime_error("the commit of seat " + std::to_string(seat) +
                                     " did not show:\n" + seller.screenDump());
        }
        CTerminal::readTogether(watched, 1ms);
        const double now = milliseconds(steady_clock::now() - started);
        if (!own && showsSeat(seller, seat, sale)) {
            own = now;
        }
        if (watcher != nullptr && !seen && showsSeat(*watcher, seat, sale)) {
            seen = now;
        }
    }
    figures.commitMs.push_back(*own);
    if (seen) {
        figures.seenMs.push_back(*seen);
    }
    // Every other desk on the bus reads its redraw, so that none is left writing into a full
    // terminal.
    for (std::size_t k = 1; k < desks.size(); ++k) {
        if (routeOf(static_cast<int>(k)) == 1 &&
            !desks[k]->waitUntil([&] { return showsSeat(*desks[k], seat, sale); }, stepDeadline)) {
            throw std::runtime_error("a desk did not see the commit:\n" + desks[k]->screenDump());
        }
    }
}

double countRoundTrips(CTerminal& seller) {
    int sends = 0;
    int commits = 0;
    for (int round = 0; round < 2; ++round) {
        for (int seat = watchedSeats + 1; seat <= watchedSeats + tracedSeats; ++seat) {
            const bool sale = round == 0;
            ask(seller, seat, sale);
            CSendCount counting(seller.pid());
            seller.sendKeys("s");
            if (!seller.waitUntil([&] { return showsSeat(seller, seat, sale); }, stepDeadline)) {
                throw std::runtime_error("a traced commit did not show:\n" + seller.screenDump());
            }
            sends += counting.finish();
            ++commits;
        }
    }
    return static_cast<double>(sends) / commits;
}

Figures measure(const Station& station, int deskCount) {
    std::vector<std::unique_ptr<CTerminal>> desks;
    for (int k = 0; k < deskCount; ++k) {
        desks.push_back(openDesk(station, routeOf(k)));
    }
    Figures figures;
    std::vector<double> rates;
    for (int round = 0; round < burstRounds; ++round) {
        rates.push_back(burst(desks, round % 2 == 0));
    }
    figures.commitsPerSecond = median(rates);
    for (int round = 0; round < 2; ++round) {
        for (int seat = 1; seat <= watchedSeats; ++seat) {
            watchedCommit(desks, seat, round == 0, figures);
        }
    }
    if (station.base) {
        figures.roundTrips = countRoundTrips(*desks[0]);
    }
    for (auto& desk : desks) {
        desk->signal(SIGTERM);
        desk->waitForExit(stepDeadline);
    }
    return figures;
}

// The bench's own server, made as a station's would be: the WAL synced at every commit.
void startServer(harness::CPgCluster& cluster) {
    if (const std::optional<std::string> missing = harness::CPgCluster::missingPrograms()) {
        throw std::runtime_error(*missing);
    }
    if (!cluster.start() || !cluster.execute("ALTER SYSTEM SET fsync = on") ||
        !cluster.execute("ALTER SYSTEM SET full_page_writes = on") ||
        !cluster.execute("SELECT pg_reload_conf()")) {
        throw std::runtime_error("the server did not start: " + cluster.problem());
    }
    const harness::PipedRun made = harness::runPiped(
        TAQUILLA_BINARY, {"--base", cluster.conninfo(), "--crear-base"}, "", ".", {}, 30000ms);
    if (!made.end || made.end->exitCode != 0) {
        throw std::runtime_error("--crear-base failed: " + made.errors);
    }
}

std::string cell(const std::vector<double>& values, double share) {
    if (values.empty()) {
        return "-";
    }
    std::ostringstream text;
    text << std::fixed << std::setprecision(2) << percentile(values, share);
    return text.str();
}

// The desk counts named on the command line, each one of deskCounts; all of them when none is.
std::vector<int> chosenDeskCounts(int argc, char** argv) {
    std::vector<int> chosen;
    for (int at = 1; at < argc; ++at) {
        const int count = std::atoi(argv[at]);
        if (std::find(std::begin(deskCounts), std::end(deskCounts), count) ==
            std::end(deskCounts)) {
            throw std::runtime_error(std::string("no such desk count: ") + argv[at]);
        }
        chosen.push_back(count);
    }
    if (chosen.empty()) {
        chosen.assign(std::begin(deskCounts), std::end(deskCounts));
    }
    return chosen;
}

} // namespace

int main(int argc, char** argv) {
    try {
        const std::vector<int> counts = chosenDeskCounts(argc, argv);
        harness::CPgCluster cluster;
        startServer(cluster);
        std::cout << std::fixed << std::setprecision(2)
                  << "\nThe folder and the base side by side: " << burstRounds
                  << " bursts of every desk answering 's' at once (desk k on the k-th seat of "
                     "the station, the buses filled in turn; past its 53 seats a desk only "
                     "watches), then desk 0 selling and cancelling "
                  << watchedSeats
                  << " seats of bus 1 with the next desk on bus 1 watching; the base's round "
                     "trips as the desk's sends on its socket over "
                  << 2 * tracedSeats << " commits\n\n"
                  << "| desks | store | commits per second | commit (median ms) | (p95 ms) | "
                     "seen on another desk (median ms) | (p95 ms) | round trips per commit |\n"
                  << "|---:|---|---:|---:|---:|---:|---:|---:|\n";
        Figures most;
        for (const int deskCount : counts) {
            const std::string folder = bench::makeScratchFolder("stations-folder");
            bench::writeFreeBusFiles(folder);
            const std::string baseFolder = bench::makeScratchFolder("stations-base");
            const Station stations[] = {
                {"folder", folder, {}, false},
                {"base", baseFolder, {{"TAQUILLA_BASE", cluster.conninfo()}}, true}};
            for (const Station& station : stations) {
                const Figures figures = measure(station, deskCount);
                std::cout << "| " << deskCount << " | " << station.name << " | "
                          << figures.commitsPerSecond << " | " << cell(figures.commitMs, 0.5)
                          << " | " << cell(figures.commitMs, 0.95) << " | "
                          << cell(figures.seenMs, 0.5) << " | " << cell(figures.seenMs, 0.95)
                          << " | ";
                if (figures.roundTrips < 0) {
                    std::cout << "- |\n";
                } else {
                    std::cout << figures.roundTrips << " |\n";
                }
                std::cout.flush();
                if (station.base) {
                    most = figures;
                }
            }
            std::filesystem::remove_all(folder);
            std::filesystem::remove_all(baseFolder);
        }
        std::cout << "\n- Targets for the base at " << counts.back() << " desks: commit p95 < "
                  << commitTargetMs << " ms: " << percentile(most.commitMs, 0.95) << " ("
                  << verdict(percentile(most.commitMs, 0.95) < commitTargetMs)
                  << "); another desk's screen p95 < " << seenTargetMs
                  << " ms: " << percentile(most.seenMs, 0.95) << " ("
                  << verdict(percentile(most.seenMs, 0.95) < seenTargetMs)
                  << "); round trips per commit <= " << roundTripTarget << ": " << most.roundTrips
                  << " (" << verdict(most.roundTrips <= roundTripTarget) << ")\n";
    } catch (const std::exception& failure) {
        std::cerr << "stations_bench: " << failure.what() << std::endl;
        return 1;
    }
    return 0;
}
