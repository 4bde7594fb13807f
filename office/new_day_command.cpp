/*
 * Runs the store's change of day and puts its outcome into words and an exit status. runNewDay
 * calls startNewDay once and works only from the report it gets back. The two outcomes that end
 * with a new day made go through reportMade to out and answer 0; the others write their reason on
 * err and answer 1.
 */
#include "office/new_day_command.h"

#include "encoding/printable.h"
#include "store/new_day_report.h"
#include "store/station_store.h"

#include <ostream>
#include <string>
#include <vector>

namespace office {

using store::describedProblem;
using store::NewDayReport;

namespace {

// The blank goes in only once the text holds something, so {"a", "b"} gives "a b" and an empty
// list gives an empty text.
std::string joined(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& name : names) {
        text += (text.empty() ? "" : " ") + name;
    }
    return text;
}

// The day's own lines, when it was made.
void reportMade(std::ostream& out, const NewDayReport& report) {
    // Asked before the archived list, so a left-over day that was finished is reported as such
    // whatever that list holds.
    if (report.outcome == NewDayReport::finishedLeftOver) {
        out << "Se termino el nuevo dia que quedo a medias; el dia anterior esta en "
            << encoding::printableAscii(report.archive) << '\n';
    } else if (report.archived.empty()) {
        out << "No habia dia que archivar" << '\n';
    } else {
        out << "Dia archivado en " << encoding::printableAscii(report.archive) << ": "
            << joined(report.archived) << '\n';
    }
    out << "Archivos nuevos, sin ventas: " << joined(report.fresh) << std::endl;
}

} // namespace

int runNewDay(store::CStationStore& store, std::ostream& out, std::ostream& err) {
    const NewDayReport report = store.startNewDay();
    // There is no default, so compilers that warn about unhandled enumerators can point here when
    // an outcome is added.
    switch (report.outcome) {
    case NewDayReport::made:
    case NewDayReport::finishedLeftOver:
        reportMade(out, report);
        return 0;
    case NewDayReport::busy:
        err << "taquilla: otra taquilla ocupa esta carpeta; intente de nuevo" << std::endl;
        break;
    case NewDayReport::desksOpen:
        err << "taquilla: hay taquillas abiertas en esta carpeta; el nuevo dia se hace con todas "
               "cerradas"
            << std::endl;
        break;
    case NewDayReport::refused:
        err << "taquilla: " << describedProblem(report.problem) << "; no se hizo el nuevo dia"
            << std::endl;
        break;
    case NewDayReport::unfinished:
        // The store words this whole line, so no "taquilla: " is put before it here.
        err << store::unfinishedNewDayLine(report.archive, report.problem) << std::endl;
        break;
    case NewDayReport::leftHalfDone:
        err << "taquilla: " << describedProblem(report.problem) << "; el nuevo dia queda a medias"
            << std::endl;
        break;
    }
    return 1;
}

} // namespace office
