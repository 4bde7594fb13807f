#pragma once

#include "store/file_problem.h"

#include <string>
#include <vector>

namespace store {

// How a new day went: the old day put away, empty buses stored in its place.
struct [[nodiscard]] NewDayReport {
    enum Outcome {
        made,             // the day put away, or there was none, and the empty buses stored
        finishedLeftOver, // a new day left half done was finished instead
        busy,             // another desk kept the store past the patience
        desksOpen,        // a desk is open: nothing was touched
        refused,          // nothing was touched: problem says what stopped it
        unfinished,       // a new day left half done could not be finished: problem says why
        leftHalfDone,     // the day is put away, the empty buses not all stored: problem says why
    };

    Outcome outcome = made;
    std::string archive;               // where the old day is now, as the store names it
    std::vector<std::string> archived; // what was put away there; none when there was no day
    std::vector<std::string> fresh;    // the empty buses, as the store names them
    FileProblem problem;
};

// "taquilla: el nuevo dia de <archive> quedo a medias y no se pudo terminar: " and the problem:
// what stops a new day, or a desk, when the one left half done cannot be finished.
std::string unfinishedNewDayLine(const std::string& archive, const FileProblem& problem);

} // namespace store
