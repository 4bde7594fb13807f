#include "new_day.h"

#include "desk_registry.h"
#include "file_descriptor.h"
#include "file_lock.h"
#include "folder_io.h"
#include "folder_lock.h"
#include "folder_messages.h"
#include "folder_names.h"
#include "journal.h"
#include "journal_records.h"
#include "new_day_archive.h"
#include "new_day_marker.h"
#include "regular_file.h"
#include "storage.h"
#include "store/file_problem.h"
#include "store/local_time.h"
#include "store/route_table.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace store {

namespace {

// The first record's date is all a new day reads of the journal.
constexpr std::size_t mostJournalBytesRead = 64 * 1024;

std::vector<std::string> busFileNames() {
    std::vector<std::string> names;
    for (const Route& route : routes()) {
        names.push_back(busFileName(route));
    }
    return names;
}

// The day the journal's first record names; today's when there is none or it cannot be read.
std::string dayOfJournal() {
    std::string start;
    if (readStartOfRegularFileAt(AT_FDCWD, journalFile, mostJournalBytesRead, start)) {
        start.clear();
    }
    return firstRecordDay(start).value_or(localDateToday());
}

// The day's files that are there; a link, a folder or a fifo in one's place stops the day.
FileProblem presentFiles(std::vector<std::string>& present) {
    std::vector<std::string> names = busFileNames();
    names.emplace_back(journalFile);
    for (const std::string& name : names) {
        struct stat entry {};
        if (lstat(name.c_str(), &entry) != 0) {
            if (errno != ENOENT) {
                return concerning(FileProblem::fromErrno(errno), name);
            }
            continue;
        }
        if (!S_ISREG(entry.st_mode)) {
            return concerning(FileProblem::ofKind(FileProblem::notRegularFile), name);
        }
        present.push_back(name);
    }
    return {};
}

// A desk killed between a record and its save left a record its bus file never took; voided now,
// so the day is put away with the figures its bus files hold, and its close counts no sale that
// was never made.
void settleTheDay() {
    CJournal journal;
    for (const Route& route : routes()) {
        // A file that does not load whole voids nothing, and is put away as it is.
        settleBusFile(route, journal);
    }
}

// Empty bus files, as a first run writes them, in place of the old day's; then no journal. The
// folder is synced once for all of it, and before the marker goes: a marker gone while a rename
// of the day was still to last would leave half a day with nothing to finish it.
FileProblem writeFreshDay() {
    for (const Route& route : routes()) {
        if (const FileProblem problem = saveEmptyBusFile(route)) {
            return concerning(problem, busFileName(route));
        }
    }
    if (unlink(journalFile) != 0 && errno != ENOENT) {
        return concerning(FileProblem::fromErrno(errno), journalFile);
    }
    if (const FileProblem problem = syncFolder()) {
        return concerning(problem, ".");
    }
    return {};
}

struct [[nodiscard]] Pending {
    enum Outcome { none, finished, failed } outcome;
    std::string archiveName;
    FileProblem failure;
};

// Under the folder's lock, with no desk open: a decided day whose archive is whole is finished.
Pending finishPending() {
    if (!markerIsThere()) {
        return {Pending::none, {}, {}};
    }
    std::string archiveName;
    if (FileProblem unfinished = markedArchive(archiveName)) {
        return {Pending::failed, archiveName, unfinished};
    }
    if (FileProblem failure = writeFreshDay()) {
        return {Pending::failed, archiveName, failure};
    }
    // Left unsynced, as a new day leaves it.
    if (FileProblem failure = removeMarker()) {
        return {Pending::failed, archiveName, failure};
    }
    return {Pending::finished, archiveName, {}};
}

} // namespace

NewDayReport makeNewDay() {
    NewDayReport report;
    // Held until the end: no desk starts, commits or says it is open while the day changes.
    CFolderLock folder;
    const CFolderHold hold(folder);
    const auto refused = [&](FileProblem problem) {
        report.outcome = NewDayReport::refused;
        report.problem = std::move(problem);
        return report;
    };
    if (!hold.isHeld()) {
        if (hold.outcome() == CFolderHold::Outcome::busy) {
            report.outcome = NewDayReport::busy;
            return report;
        }
        return refused(concerning(hold.problem(), "."));
    }
    const CFileLock lock(deskLockFile, CFileLock::Mode::exclusive);
    if (desksOpen(lock)) {
        report.outcome = NewDayReport::desksOpen;
        return report;
    }
    if (!lock.isHeld()) {
        return refused(concerning(lock.problem(), deskLockFile));
    }
    report.fresh = busFileNames();
    const Pending pending = finishPending();
    report.archive = pending.archiveName;
    if (pending.outcome == Pending::failed) {
        report.outcome = NewDayReport::unfinished;
        report.problem = pending.failure;
        return report;
    }
    if (pending.outcome == Pending::finished) {
        report.outcome = NewDayReport::finishedLeftOver;
        return report;
    }
    if (FileProblem failure = presentFiles(report.archived)) {
        return refused(std::move(failure));
    }
    FileProblem folderProblem;
    const CFileDescriptor archive = openArchiveFolder(folderProblem);
    if (!archive.isOpen()) {
        return refused(concerning(folderProblem, archiveFolder));
    }
    removeArchiveLeftovers(archive.get());
    removeMarkerLeftovers();
    if (!report.archived.empty()) {
        settleTheDay();
        const std::string day = dayOfJournal();
        FileProblem failure = buildArchive(archive.get(), report.archived, day, report.archive);
        if (!failure) {
            failure = writeMarker(report.archive, report.archived);
            if (failure) {
                takeBackArchive(archive.get(), report.archive, day);
            }
        }
        if (failure) {
            return refused(std::move(failure));
        }
    }
    if (FileProblem failure = writeFreshDay()) {
        // The marker stays: the next new day or desk finishes this one.
        report.outcome = NewDayReport::leftHalfDone;
        report.problem = std::move(failure);
        return report;
    }
    // Not synced: a marker a crash brings back only has the fresh day written again, and no sale
    // lasts before a save's folder sync makes its removal last too.
    static_cast<void>(removeMarker());
    return report;
}

bool finishInterruptedNewDay(CFolderLock& folder, std::ostream& err) {
    const CFolderHold hold(folder);
    if (!hold.isHeld()) {
        err << folderLockFailedMessage(hold.problem()) << std::endl;
        return false;
    }
    if (!markerIsThere()) {
        return true;
    }
    const CFileLock lock(deskLockFile, CFileLock::Mode::exclusive);
    // What else stops the lock, the desk reports as it takes its own.
    if (!lock.isHeld() && !heldByAnother(lock)) {
        return true;
    }
    if (desksOpen(lock)) {
        err << "taquilla: otra taquilla esta terminando el nuevo dia; intente de nuevo"
            << std::endl;
        return false;
    }
    const Pending pending = finishPending();
    if (pending.outcome == Pending::failed) {
        err << unfinishedNewDayLine(pending.archiveName, pending.failure) << std::endl;
        return false;
    }
    return true;
}

} // namespace store
