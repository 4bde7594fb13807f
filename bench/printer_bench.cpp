// The time of a sale, from the clerk's 's' to the sold seat on the route screen, without a printer
// and with one: a raw queue of a cupsd of the bench's own, run as lp, to a listener that takes
// the printer's bytes. Rounds of each in turn, each in a fresh folder. Figures only.
//
// The end is the screen, not the desk settled as the other benches take it: a desk waiting for
// CUPS's answer sleeps in poll as one waiting for a key does, and the route screen is drawn only
// once the ticket was handed over.

#include "bench_figures.h"
#include "cups_server.h"
#include "desk_driving.h"
#include "desk_test_fixture.h"
#include "desk_watch.h"
#include "terminal.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr int rounds = 10;
constexpr int seatsPerRound = 20;
constexpr double targetMilliseconds = 1.0;

// A folder of the bench's own, taken away with everything in it.
class CScratchFolder {
public:
    CScratchFolder() {
        char name[] = "/tmp/taquilla-printer-bench.XXXXXX";
        if (mkdtemp(name) == nullptr) {
            throw std::runtime_error("no temporary folder");
        }
        folder = name;
    }
    ~CScratchFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    CScratchFolder(const CScratchFolder&) = delete;
    CScratchFolder& operator=(const CScratchFolder&) = delete;

    const std::string& path() const { return folder; }

private:
    std::string folder;
};

// The five bus files with every seat free, in a folder made for one round.
std::string freshFolder(const std::string& base, int round, bool printing) {
    const std::string folder =
        base + "/" + (printing ? "printing-" : "plain-") + std::to_string(round);
    std::filesystem::create_directories(folder);
    for (int route = 1; route <= 5; ++route) {
        std::ofstream(folder + "/" + harness::busFileName(route))
            << harness::busFileText(harness::busCapacities[route - 1]);
    }
    return folder;
}

double saleToScreen(harness::CTerminal& desk, int seat) {
    const auto sent = std::chrono::steady_clock::now();
    desk.sendKeys("s");
    if (!desk.waitUntil([&] { return bench::showsSeat(desk, seat, 'A'); },
                        std::chrono::seconds(10))) {
        throw std::runtime_error("seat " + std::to_string(seat) + " not shown sold:\n" +
                                 desk.screenDump());
    }
    const double taken = milliseconds(std::chrono::steady_clock::now() - sent);
    bench::drain(desk);
    return taken;
}

void sellRound(const std::string& folder, const harness::Environment& environment,
               std::vector<double>& times) {
    harness::CTerminal desk;
    bench::openDesk(desk, folder, environment);
    bench::enterRoute(desk, 1);
    for (int seat = 1; seat <= seatsPerRound; ++seat) {
        bench::askSale(desk, seat, "Pasajero" + std::to_string(seat));
        times.push_back(saleToScreen(desk, seat));
    }
    bench::closeDesk(desk);
}

void printRow(const char* what, const std::vector<double>& times) {
    std::cout << "| " << what << " | " << times.size() << " | " << std::fixed
              << std::setprecision(2) << median(times) << " | " << percentile(times, 0.95)
              << " |\n";
}

int measure() {
    harness::CCupsServer cups;
    if (cups.unavailable()) {
        std::cout << "printer_bench: no figures, " << *cups.unavailable() << std::endl;
        return std::getenv("CI") != nullptr ? 1 : 0;
    }
    harness::CPrinterListener printer;
    cups.start();
    cups.addRawQueue("boletos", printer.port());
    harness::Environment printing = cups.clientEnvironment();
    printing["TAQUILLA_IMPRESORA"] = "boletos";

    const CScratchFolder scratch;
    const std::string name = scratch.path();
    std::vector<double> plainTimes;
    std::vector<double> printingTimes;
    for (int round = 0; round < rounds; ++round) {
        sellRound(freshFolder(name, round, false), {}, plainTimes);
        sellRound(freshFolder(name, round, true), printing, printingTimes);
    }
    const std::size_t printed = printer.waitForJobs(printingTimes.size()).size();

    std::cout << "\nA sale from 's' to its seat shown sold on the route screen, " << rounds
              << " rounds of " << seatsPerRound << " sales each in turn\n\n"
              << "| sale | sales | median ms | 95th percentile ms |\n|---|---:|---:|---:|\n";
    printRow("without a printer", plainTimes);
    printRow("with a printer (CUPS raw queue)", printingTimes);
    const double cost = median(printingTimes) - median(plainTimes);
    std::cout << "\nThe printer's cost at the median: " << std::fixed << std::setprecision(2)
              << cost << " ms (target <= " << targetMilliseconds
              << " ms: " << verdict(cost <= targetMilliseconds)
              << "); tickets the printer got: " << printed << " of " << printingTimes.size()
              << "\n";
    return 0;
}

} // namespace

// Caught here, so that the server and the folders are taken away however a step failed.
int main() {
    try {
        return measure();
    } catch (const std::exception& failure) {
        std::cerr << "printer_bench: " << failure.what() << std::endl;
        return 1;
    }
}
