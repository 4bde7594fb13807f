/*
 * Builds the line that reports an unfinished new day, leaving the archive out when its name is
 * empty.
 */
#include "store/new_day_report.h"

#include "encoding/printable.h"

namespace store {

std::string unfinishedNewDayLine(const std::string& archive, const FileProblem& problem) {
    return "taquilla: el nuevo dia " +
           (archive.empty() ? "" : "de " + encoding::printableAscii(archive) + " ") +
           "quedo a medias y no se pudo terminar: " + describedProblem(problem);
}

} // namespace store
