/*
 * Times simultaneous commits on bus 1 at several desk counts, against floor processes that do just
 * the locking, writing and syncing a commit needs. For each count, desks and floor processes get a
 * scratch folder each and stay open through all the rounds. A desk round is followed directly by a
 * floor round, and the two rates of that pair give one ratio. The medians become one table row and
 * one figure, judged against the target share.
 */
#include "day_folder.h"
#include "desk_driving.h"
#include "desk_watch.h"
#include "floor_measures.h"
#include "program_run.h"

#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <stdexcept>

namespace bench {

namespace {

using harness::CTerminal;

constexpr int deskCounts[] = {1, 2, 4, 8, 16};
// Even, so each round of sales is followed by one that cancels them, and the last leaves every
// seat used here free again.
constexpr int rounds = 12;
constexpr double rateTarget = 0.9;

// Every desk answers 's' at once; the milliseconds until every commit showed on its desk.
double deskRound(std::vector<std::unique_ptr<CTerminal>>& desks, bool sale) {
    // Desk k takes seat k + 1, so no two desks want the same seat. Every dialogue is brought to
    // its question before the clock starts, which leaves only the answers and commits in the timed
    // span.
    for (std::size_t k = 0; k < desks.size(); ++k) {
        const int seat = static_cast<int>(k) + 1;
        if (sale) {
            askSale(*desks[k], seat, "Pasajero" + std::to_string(seat));
        } else {
            askCancellation(*desks[k], seat);
        }
    }
    const auto started = steady_clock::now();
    for (auto& desk : desks) {
        desk->sendKeys("s");
    }
    // Waiting in desk order still measures the slowest: a desk that finished earlier passes at
    // once when its turn comes.
    for (std::size_t k = 0; k < desks.size(); ++k) {
        CTerminal& desk = *desks[k];
        const int seat = static_cast<int>(k) + 1;
        if (!desk.waitUntil([&] { return showsSeat(desk, seat, sale ? 'A' : 'x'); })) {
            throw std::runtime_error("a commit did not come back:\n" + desk.screenDump());
        }
    }
    const double busy = milliseconds(steady_clock::now() - started);
    // Untimed: brings each desk to rest and reads its leftover output before the next round types
    // into it.
    for (auto& desk : desks) {
        settle(*desk, -1);
        drain(*desk);
    }
    return busy;
}

// As many floor processes as desks, each released for one commit at once; the milliseconds
// until the last is done.
double floorRound(std::vector<std::unique_ptr<CPipedProgram>>& programs) {
    const auto started = steady_clock::now();
    // All are released before the first reply is awaited; receiving inside this loop would make
    // the commits run one after another.
    for (auto& program : programs) {
        program->send("g");
    }
    for (auto& program : programs) {
        program->receive(1);
    }
    return milliseconds(steady_clock::now() - started);
}

} // namespace

std::vector<FloorFigure> measureCommitRate() {
    std::cout << "\nCommits per second on bus 1: every desk answering 's' at once, " << rounds
              << " rounds, each in turn with a round of as many floor processes making a commit "
                 "each at once (flock of the folder; journal line appended and fsynced; bus file "
                 "written, fsynced, renamed; folder fsynced); medians of the rounds, and of the "
                 "ratio of each round to the floor's round after it\n\n"
              << "| desks | desk commits per second | floor commits per second | ratio |\n"
              << "|---:|---:|---:|---:|\n";
    std::vector<FloorFigure> figures;
    for (const int deskCount : deskCounts) {
        const std::string deskFolder = makeScratchFolder("rate-desks");
        const std::string floorFolder = makeScratchFolder("rate-floor");
        writeFreeBusFiles(deskFolder);
        writeFreeBusFiles(floorFolder);
        // The temporary stream closes at the end of this statement, so the header is in the file
        // before any floor process starts.
        std::ofstream(floorFolder + "/movimientos.csv", std::ios::binary)
            << "id,fecha,ventanilla,operacion,camion,asiento,tipo,precio,pasajero\r\n";
        std::vector<std::unique_ptr<CTerminal>> desks;
        for (int k = 0; k < deskCount; ++k) {
            desks.push_back(std::make_unique<CTerminal>());
            openDesk(*desks.back(), deskFolder);
            enterRoute(*desks.back(), 1);
        }
        std::vector<std::unique_ptr<CPipedProgram>> programs;
        for (int k = 0; k < deskCount; ++k) {
            programs.push_back(std::make_unique<CPipedProgram>(
                std::vector<std::string>{FLOOR_COMMIT, floorFolder, "1"}, floorFolder));
        }
        // Per round, so a slow spell of the disk falls on a desk round and its floor round alike.
        std::vector<double> deskRates;
        std::vector<double> floorRates;
        std::vector<double> ratios;
        for (int round = 0; round < rounds; ++round) {
            // Milliseconds to commits per second: 4 desks done in 50 ms give 4 / 0.05 = 80.
            deskRates.push_back(deskCount / (deskRound(desks, round % 2 == 0) / 1000));
            floorRates.push_back(deskCount / (floorRound(programs) / 1000));
            ratios.push_back(deskRates.back() / floorRates.back());
        }
        for (auto& desk : desks) {
            closeDesk(*desk);
        }
        // The processes must end before the folder they work in is removed.
        for (auto& program : programs) {
            if (program->finish() != 0) {
                throw std::runtime_error("the floor commit failed");
            }
        }
        std::filesystem::remove_all(deskFolder);
        std::filesystem::remove_all(floorFolder);
        const double deskRate = median(deskRates);
        const double floorRate = median(floorRates);
        // The median of the paired ratios, not the quotient of the two medians: desk rates 90, 50,
        // 80 against floor rates 100, 50, 100 give 0.9, 1 and 0.8, so 0.9, where the medians 80
        // and 100 would give 0.8.
        const double ratio = median(ratios);
        std::cout << "| " << deskCount << " | " << deskRate << " | " << floorRate << " | " << ratio
                  << " |\n";
        figures.push_back({"commits per second, " + std::to_string(deskCount) + " desk" +
                               (deskCount > 1 ? "s" : ""),
                           figureText(deskRate, "/s"), figureText(floorRate, "/s"), ratio,
                           ">= " + figureText(rateTarget, "of the floor"), ratio >= rateTarget});
    }
    return figures;
}

} // namespace bench
