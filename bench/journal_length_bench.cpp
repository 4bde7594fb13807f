#include "day_folder.h"
#include "desk_driving.h"
#include "floor_measures.h"

#include <array>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <stdexcept>
#include <string>

namespace bench {

namespace {

using harness::CTerminal;

constexpr std::array<long, 4> journalLengths{0, 10'000, 100'000, 400'000};
// Rounds over every length in turn, so a slower spell of the machine falls on all of them.
constexpr int rounds = 3;
constexpr int commitsPerRound = 5;
constexpr int extraStartsPerRound = 1;
// Within this share of the shortest journal's figure, the length costs nothing.
constexpr double lengthTarget = 1.2;

struct LengthFigures {
    std::vector<double> commits;
    std::vector<double> starts;
};

// One desk: its start, then sales of free seats of bus 1, each cancelled again untimed so that
// every round finds the bus as the day left it.
void runDesk(const std::string& folder, const std::vector<int>& freeSeats, LengthFigures& figures) {
    {
        CTerminal desk;
        figures.starts.push_back(openDesk(desk, folder));
        enterRoute(desk, 1);
        for (int sale = 0; sale < commitsPerRound; ++sale) {
            const int seat = freeSeats[static_cast<std::size_t>(sale) % freeSeats.size()];
            askSale(desk, seat, "Medido" + std::to_string(sale));
            figures.commits.push_back(commit(desk, seat, 'A'));
            askCancellation(desk, seat);
            commit(desk, seat, 'x');
        }
        closeDesk(desk);
    }
    for (int start = 0; start < extraStartsPerRound; ++start) {
        CTerminal desk;
        figures.starts.push_back(openDesk(desk, folder));
        closeDesk(desk);
    }
}

// The journal holds the day's records and the bench's own, and no void: a desk that found the
// day's folder inconsistent would have voided a record, and measured that too.
void expectNoVoids(const std::string& folder, long length) {
    std::ifstream journal(folder + "/movimientos.csv", std::ios::binary);
    long lines = 0;
    for (std::string line; std::getline(journal, line);) {
        ++lines;
    }
    if (lines != 1 + length + 2L * rounds * commitsPerRound) {
        throw std::runtime_error("a desk voided records of the day's folder " + folder);
    }
}

} // namespace

std::vector<FloorFigure> measureJournalLength() {
    std::vector<std::string> folders;
    std::vector<std::vector<int>> freeSeats;
    for (const long length : journalLengths) {
        folders.push_back(makeScratchFolder("journal-" + std::to_string(length)));
        freeSeats.push_back(writeDayFolder(folders.back(), length).freeSeatsOfBus1);
    }
    std::vector<LengthFigures> figures(journalLengths.size());
    for (int round = 0; round < rounds; ++round) {
        for (std::size_t at = 0; at < journalLengths.size(); ++at) {
            runDesk(folders[at], freeSeats[at], figures[at]);
        }
    }
    for (std::size_t at = 0; at < folders.size(); ++at) {
        expectNoVoids(folders[at], journalLengths[at]);
        std::filesystem::remove_all(folders[at]);
    }

    std::cout << "\nA sale's commit ('s' to the route screen settled) and the start-up to the main "
                 "menu, over journals of each length (bus 1 of the day's folder; "
              << rounds << " rounds over the lengths in turn)\n\n"
              << "| journal records | commit (median ms) | (p95 ms) | start-up to the main menu "
                 "(median ms) | (p95 ms) |\n"
              << "|---:|---:|---:|---:|---:|\n";
    for (std::size_t at = 0; at < journalLengths.size(); ++at) {
        std::cout << "| " << journalLengths[at] << " | " << median(figures[at].commits) << " | "
                  << percentile(figures[at].commits, 0.95) << " | " << median(figures[at].starts)
                  << " | " << percentile(figures[at].starts, 0.95) << " |\n";
    }

    const std::string longest = std::to_string(journalLengths.back() / 1000) + "k";
    const std::string shortest = std::to_string(journalLengths.front());
    const auto row = [&](const std::string& what, double longer, double shorter) {
        const double ratio = longer / shorter;
        return FloorFigure{what + " at " + longest + " journal records",
                           figureText(longer, "ms"),
                           figureText(shorter, "ms") + " (at " + shortest + ")",
                           ratio,
                           "<= " + figureText(lengthTarget, "x"),
                           ratio <= lengthTarget};
    };
    return {row("commit latency", median(figures.back().commits), median(figures.front().commits)),
            row("start-up to the main menu", median(figures.back().starts),
                median(figures.front().starts))};
}

} // namespace bench
