// Every cost of the desk that a long day, many desks or the terminal could make grow, each beside
// its floor: a program doing only the work that must be done (the same writes and syncs, a
// watcher of the folder, awk over the journal, a minimal curses program), measured in the same
// run and, where the machine's state matters, in turn with the desk. Figures only: nothing here
// passes or fails; each row says whether its target is met.

#include "day_folder.h"
#include "floor_measures.h"

#include <cstdlib>
#include <cstring>
#include <exception>
#include <functional>
#include <iostream>
#include <vector>

namespace {

struct Measure {
    const char* name;
    std::function<std::vector<FloorFigure>()> run;
};

} // namespace

// Names on the command line run those measures only: journal, rate, idle, close, newday, keys.
// `floor_bench --day-folder FOLDER RECORDS` writes a busy day's folder and nothing else, to look
// at the desk over it by hand.
int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "--day-folder") == 0) {
        bench::writeDayFolder(argv[2], std::atol(argv[3]));
        return 0;
    }
    const std::vector<Measure> measures{
        {"journal", bench::measureJournalLength}, {"rate", bench::measureCommitRate},
        {"idle", bench::measureIdleDesk},         {"close", bench::measureCashClose},
        {"newday", bench::measureNewDay},         {"keys", bench::measureKeyLatency},
    };
    std::cout << std::fixed << std::setprecision(2) << "\nThe desk against its floor programs\n";
    std::vector<FloorFigure> figures;
    for (const Measure& measure : measures) {
        bool chosen = argc == 1;
        for (int at = 1; at < argc; ++at) {
            chosen = chosen || std::strcmp(argv[at], measure.name) == 0;
        }
        if (!chosen) {
            continue;
        }
        try {
            for (FloorFigure& figure : measure.run()) {
                figures.push_back(std::move(figure));
            }
        } catch (const std::exception& failure) {
            std::cerr << "floor_bench: " << measure.name << ": " << failure.what() << std::endl;
            return 1;
        }
    }
    printFloorTable(figures);
    return 0;
}
