#pragma once

#include "bench_figures.h"

#include <vector>

// Each cost of the desk measured beside its floor program in the same run: each prints its own
// figures and answers its rows of the summary.
namespace bench {

// A sale's commit and the start-up to the main menu over journals of growing length.
std::vector<FloorFigure> measureJournalLength();
// Commits per second on one bus by 1 to 16 desks, against the same writes under the same lock.
std::vector<FloorFigure> measureCommitRate();
// The CPU an idle desk on another bus spends on each commit, against a watcher of the folder.
std::vector<FloorFigure> measureIdleDesk();
// The cash close over a long day, against awk summing the same columns.
std::vector<FloorFigure> measureCashClose();
// The new day, against its copies and renames alone.
std::vector<FloorFigure> measureNewDay();
// A key to a settled screen in curses mode, against a minimal curses program.
std::vector<FloorFigure> measureKeyLatency();

} // namespace bench
