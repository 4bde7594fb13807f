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
#include "station_permissions.h"
#include "storage.h"
#include "store/file_problem.h"
#include "store/local_time.h"
#include "store/route_table.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <vector>

namespace store {

namespace {

constexpr const char* journalName = CJournal::fileName;
constexpr const char* markerName = newDayMarker;
constexpr const char* deskLockName = deskLockFile;
constexpr int mostArchivesADay = 1000;
constexpr int mostTemporaryNames = 100;
constexpr std::size_t mostBytesRead = 64 * 1024;

constexpr int readFlags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
constexpr int folderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

FileProblem problemFromErrno() {
    // O_NOFOLLOW answers ELOOP for a link; a folder opened as a file answers EISDIR.
    if (errno == ELOOP || errno == EISDIR || errno == ENOTDIR) {
        return FileProblem::ofKind(FileProblem::notRegularFile);
    }
    return FileProblem::fromErrno(errno);
}

std::vector<std::string> busFileNames() {
    std::vector<std::string> names;
    for (const Route& route : routeTable) {
        names.push_back(busFileName(route));
    }
    return names;
}

// Up to mostBytesRead bytes of a regular file, or why it cannot be read.
FileProblem readStartOf(const char* name, std::string& text) {
    const CFileDescriptor file(open(name, readFlags));
    struct stat status {};
    if (!file.isOpen()) {
        return problemFromErrno();
    }
    if (fstat(file.get(), &status) != 0) {
        return FileProblem::fromErrno(errno);
    }
    if (!S_ISREG(status.st_mode)) {
        return FileProblem::ofKind(FileProblem::notRegularFile);
    }
    text.assign(mostBytesRead, '\0');
    std::size_t got = 0;
    while (got < text.size()) {
        const ssize_t part =
            pread(file.get(), text.data() + got, text.size() - got, static_cast<off_t>(got));
        if (part < 0 && errno == EINTR) {
            continue;
        }
        if (part < 0) {
            text.clear();
            return FileProblem::fromErrno(errno);
        }
        if (part == 0) {
            break;
        }
        got += static_cast<std::size_t>(part);
    }
    text.resize(got);
    return {};
}

// The same, empty when it cannot be read: the day is then today's.
std::string startOf(const char* name) {
    std::string text;
    static_cast<void>(readStartOf(name, text));
    return text;
}

// The day's files that are there; a link, a folder or a fifo in one's place stops the day.
FileProblem presentFiles(std::vector<std::string>& present) {
    std::vector<std::string> names = busFileNames();
    names.emplace_back(journalName);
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

// "archivo", made a real folder with the station's permissions and group the first time, so the
// next new day, by whichever clerk of the group, can write in it.
CFileDescriptor openArchiveFolder(FileProblem& problem) {
    const bool made = mkdir(archiveFolder, 0700) == 0;
    if (!made && errno != EEXIST) {
        problem = FileProblem::fromErrno(errno);
        return {};
    }
    CFileDescriptor folder(open(archiveFolder, folderFlags));
    if (!folder.isOpen()) {
        problem = problemFromErrno();
        return {};
    }
    if (made) {
        problem = CStationPermissions::ofFolder().giveTo(folder.get());
    }
    if (made && !problem) {
        problem = syncFolder();
    }
    return folder;
}

// Removes a folder of regular files and what is in it; a link of that name goes, not its target.
void removeFolder(int parent, const char* name) {
    const int descriptor = openat(parent, name, folderFlags);
    if (descriptor < 0) {
        unlinkat(parent, name, 0);
        return;
    }
    DIR* folder = fdopendir(descriptor);
    if (folder == nullptr) {
        close(descriptor);
        return;
    }
    while (const dirent* entry = readdir(folder)) {
        const std::string_view entryName = entry->d_name;
        if (entryName != "." && entryName != "..") {
            unlinkat(descriptor, entry->d_name, 0);
        }
    }
    closedir(folder);
    unlinkat(parent, name, AT_REMOVEDIR);
}

// What a new day killed before its archive was whole leaves: ".AAAA-MM-DD.tmp-XXXXXX" in the
// archive, and "nuevo-dia.pendiente.tmp-XXXXXX" beside the bus files.
void removeLeftovers(int archive) {
    const auto sweep = [](int parent, const auto& isLeftover, const auto& remove) {
        const int descriptor = dup(parent);
        DIR* folder = descriptor < 0 ? nullptr : fdopendir(descriptor);
        if (folder == nullptr) {
            if (descriptor >= 0) {
                close(descriptor);
            }
            return;
        }
        std::vector<std::string> found;
        while (const dirent* entry = readdir(folder)) {
            if (isLeftover(std::string_view(entry->d_name))) {
                found.emplace_back(entry->d_name);
            }
        }
        closedir(folder);
        for (const std::string& name : found) {
            remove(parent, name.c_str());
        }
    };
    sweep(
        archive,
        [](std::string_view name) {
            return name.starts_with('.') && name.find(temporaryMark) != std::string_view::npos;
        },
        removeFolder);
    const std::string markerLeftover = std::string(markerName) + std::string(temporaryMark);
    sweep(
        AT_FDCWD, [&](std::string_view name) { return name.starts_with(markerLeftover); },
        [](int parent, const char* name) { unlinkat(parent, name, 0); });
}

FileProblem copyInto(int source, int folder, const std::string& name) {
    CFileDescriptor copy(
        openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!copy.isOpen()) {
        return FileProblem::fromErrno(errno);
    }
    if (const FileProblem problem = copyWhole(source, copy.get())) {
        return problem;
    }
    if (const FileProblem problem = CStationPermissions::ofFolder().giveTo(copy.get())) {
        return problem;
    }
    if (fsync(copy.get()) != 0 || !copy.closeNow()) {
        return FileProblem::fromErrno(errno);
    }
    return {};
}

// Puts the file into the archive being built, synced. A bus file is only ever replaced whole,
// so a hard link keeps the old day's bytes; the journal is appended to in place, so it is copied.
FileProblem archiveFile(const std::string& name, int folder) {
    const CFileDescriptor source(open(name.c_str(), readFlags));
    struct stat status {};
    if (!source.isOpen()) {
        return problemFromErrno();
    }
    if (fstat(source.get(), &status) != 0) {
        return FileProblem::fromErrno(errno);
    }
    if (!S_ISREG(status.st_mode)) {
        return FileProblem::ofKind(FileProblem::notRegularFile);
    }
    if (name == journalName || linkat(AT_FDCWD, name.c_str(), folder, name.c_str(), 0) != 0) {
        return copyInto(source.get(), folder, name);
    }
    struct stat linked {};
    if (fstatat(folder, name.c_str(), &linked, AT_SYMLINK_NOFOLLOW) != 0 ||
        linked.st_ino != status.st_ino || linked.st_dev != status.st_dev) {
        return FileProblem::ofKind(FileProblem::notRegularFile);
    }
    return fsync(source.get()) == 0 ? FileProblem{} : FileProblem::fromErrno(errno);
}

// Gives the finished archive the first free name of the day, never replacing one.
FileProblem nameArchive(int archive, const std::string& temporary, const std::string& day,
                        std::string& archiveName) {
    for (int number = 0; number < mostArchivesADay; ++number) {
        const std::string name = number == 0 ? day : day + '.' + std::to_string(number);
        int result = renameat2(archive, temporary.c_str(), archive, name.c_str(), RENAME_NOREPLACE);
        if (result != 0 && (errno == EINVAL || errno == ENOSYS)) {
            // No RENAME_NOREPLACE here: no other new day runs under the lock, so a look will do.
            struct stat taken {};
            result = fstatat(archive, name.c_str(), &taken, AT_SYMLINK_NOFOLLOW) == 0
                         ? (errno = EEXIST, -1)
                         : renameat(archive, temporary.c_str(), archive, name.c_str());
        }
        if (result == 0) {
            archiveName = std::string(archiveFolder) + '/' + name;
            return {};
        }
        if (errno != EEXIST && errno != ENOTEMPTY) {
            return concerning(FileProblem::fromErrno(errno),
                              std::string(archiveFolder) + '/' + name);
        }
    }
    return concerning(FileProblem::fromErrno(EEXIST), std::string(archiveFolder) + '/' + day);
}

// ".AAAA-MM-DD.tmp-XXXXXX", made inside the archive by its descriptor, as mkdtemp would make it
// through a path; empty with the reason when none could be made.
std::string makeTemporaryArchive(int archive, const std::string& day, FileProblem& problem) {
    static constexpr char letters[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    for (int attempt = 0; attempt < mostTemporaryNames; ++attempt) {
        unsigned char random[6];
        if (getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) {
            problem = FileProblem::fromErrno(errno);
            return {};
        }
        std::string name = '.' + day + std::string(temporaryMark);
        for (const unsigned char byte : random) {
            name += letters[byte % (sizeof letters - 1)];
        }
        if (mkdirat(archive, name.c_str(), 0700) == 0) {
            return name;
        }
        if (errno != EEXIST) {
            problem = FileProblem::fromErrno(errno);
            return {};
        }
    }
    problem = FileProblem::fromErrno(EEXIST);
    return {};
}

// Removes the archive just named, under a temporary name first, so that a kill meanwhile leaves
// a leftover the next new day sweeps, never a part of the day under its name.
void takeBackArchive(int archive, const std::string& archiveName, const std::string& day) {
    const std::string name = archiveName.substr(sizeof archiveFolder);
    FileProblem problem;
    const std::string temporary = makeTemporaryArchive(archive, day, problem);
    // A folder renamed over an empty one replaces it.
    if (!temporary.empty() && renameat(archive, name.c_str(), archive, temporary.c_str()) == 0) {
        removeFolder(archive, temporary.c_str());
        return;
    }
    if (!temporary.empty()) {
        unlinkat(archive, temporary.c_str(), AT_REMOVEDIR);
    }
    removeFolder(archive, name.c_str());
}

FileProblem buildArchive(int archive, const std::vector<std::string>& names, const std::string& day,
                         std::string& archiveName) {
    FileProblem made;
    const std::string temporary = makeTemporaryArchive(archive, day, made);
    if (temporary.empty()) {
        return concerning(made, archiveFolder);
    }
    const std::string path = std::string(archiveFolder) + '/' + temporary;
    FileProblem failure;
    {
        const CFileDescriptor folder(openat(archive, temporary.c_str(), folderFlags));
        if (!folder.isOpen()) {
            failure = concerning(FileProblem::fromErrno(errno), path);
        } else if (const FileProblem problem =
                       CStationPermissions::ofFolder().giveTo(folder.get())) {
            failure = concerning(problem, path);
        }
        for (const std::string& name : names) {
            if (const FileProblem problem =
                    failure ? FileProblem{} : archiveFile(name, folder.get())) {
                failure = concerning(problem, name);
            }
        }
        if (const FileProblem problem = failure ? FileProblem{} : syncDescriptor(folder.get())) {
            failure = concerning(problem, path);
        }
    }
    if (!failure) {
        failure = nameArchive(archive, temporary, day, archiveName);
    }
    if (failure) {
        removeFolder(archive, temporary.c_str());
        return failure;
    }
    if (const FileProblem problem = syncDescriptor(archive)) {
        takeBackArchive(archive, archiveName, day);
        return concerning(problem, archiveFolder);
    }
    return {};
}

// The marker: the archive's name, then the files it holds, a line each.
FileProblem writeMarker(const std::string& archiveName, const std::vector<std::string>& names) {
    std::string text = archiveName + '\n';
    for (const std::string& name : names) {
        text += name + '\n';
    }
    std::string temporary;
    CFileDescriptor file = createTemporaryFor(markerName, temporary);
    if (!file.isOpen()) {
        return concerning(FileProblem::fromErrno(errno), markerName);
    }
    FileProblem problem = CStationPermissions::ofFolder().giveTo(file.get());
    if (!problem && (!writeAll(file.get(), text) || fsync(file.get()) != 0)) {
        problem = FileProblem::fromErrno(errno);
    }
    if (!file.closeNow() && !problem) {
        problem = FileProblem::fromErrno(errno);
    }
    if (!problem && rename(temporary.c_str(), markerName) != 0) {
        problem = FileProblem::fromErrno(errno);
    }
    if (problem) {
        unlink(temporary.c_str());
        return concerning(problem, markerName);
    }
    if (const FileProblem synced = syncFolder()) {
        return concerning(synced, markerName);
    }
    return {};
}

// A desk killed between a record and its save left a record its bus file never took; voided now,
// so the day is put away with the figures its bus files hold, and its close counts no sale that
// was never made.
void settleTheDay() {
    CJournal journal;
    for (const Route& route : routeTable) {
        // A file that does not load whole voids nothing, and is put away as it is.
        settleBusFile(route, journal);
    }
}

// Empty bus files, as a first run writes them, in place of the old day's; then no journal.
FileProblem writeFreshDay() {
    for (const Route& route : routeTable) {
        if (const FileProblem problem = saveEmptyBusFile(route)) {
            return concerning(problem, busFileName(route));
        }
    }
    if (unlink(journalName) != 0 && errno != ENOENT) {
        return concerning(FileProblem::fromErrno(errno), journalName);
    }
    if (const FileProblem problem = syncFolder()) {
        return concerning(problem, ".");
    }
    return {};
}

bool markerIsThere() {
    struct stat entry {};
    return lstat(markerName, &entry) == 0 || errno != ENOENT;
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
    std::string text;
    if (const FileProblem problem = readStartOf(markerName, text)) {
        return {Pending::failed, {}, concerning(problem, markerName)};
    }
    const std::size_t firstEnd = text.find('\n');
    const std::string archiveName = text.substr(0, firstEnd);
    const std::string prefix = std::string(archiveFolder) + '/';
    const std::string base = archiveName.substr(std::min(archiveName.size(), prefix.size()));
    // Only a finished archive of the archive folder itself counts, never a path elsewhere.
    const bool named = firstEnd != std::string::npos && archiveName.starts_with(prefix) &&
                       !base.empty() && base.find('/') == std::string::npos &&
                       !base.starts_with('.');
    const CFileDescriptor archive(open(archiveFolder, folderFlags));
    const CFileDescriptor day(
        named && archive.isOpen() ? openat(archive.get(), base.c_str(), folderFlags) : -1);
    const FileProblem unfinished = concerning(FileProblem::ofKind(FileProblem::notRegularFile),
                                              archiveName.empty() ? markerName : archiveName);
    if (!day.isOpen()) {
        return {Pending::failed, archiveName, unfinished};
    }
    for (std::size_t at = firstEnd + 1; at < text.size();) {
        const std::size_t end = text.find('\n', at);
        const std::string name = text.substr(at, end - at);
        struct stat entry {};
        if (end == std::string::npos ||
            fstatat(day.get(), name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISREG(entry.st_mode)) {
            return {Pending::failed, archiveName,
                    concerning(FileProblem::ofKind(FileProblem::notRegularFile),
                               archiveName + '/' + name)};
        }
        at = end + 1;
    }
    if (FileProblem failure = writeFreshDay()) {
        return {Pending::failed, archiveName, failure};
    }
    if (unlink(markerName) != 0 && errno != ENOENT) {
        return {Pending::failed, archiveName,
                concerning(FileProblem::fromErrno(errno), markerName)};
    }
    // The day is finished by now; a folder that cannot be synced does not undo that.
    static_cast<void>(syncFolder());
    return {Pending::finished, archiveName, {}};
}

bool heldByAnother(const CFileLock& lock) {
    return !lock.isHeld() && lock.problem().kind == FileProblem::systemError &&
           lock.problem().error == EWOULDBLOCK;
}

// A desk is open while it holds the desks' lock or its registration: a deleted "taquilla.lock"
// hides the first, never the second.
bool desksOpen(const CFileLock& deskLock) {
    return heldByAnother(deskLock) || (deskLock.isHeld() && anyDeskRegistered());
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
    const CFileLock lock(deskLockName, CFileLock::Mode::exclusive);
    if (desksOpen(lock)) {
        report.outcome = NewDayReport::desksOpen;
        return report;
    }
    if (!lock.isHeld()) {
        return refused(concerning(lock.problem(), deskLockName));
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
    removeLeftovers(archive.get());
    if (!report.archived.empty()) {
        settleTheDay();
        const std::string day = firstRecordDay(startOf(journalName)).value_or(localDateToday());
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
    unlink(markerName);
    // As when a day cut short is finished.
    static_cast<void>(syncFolder());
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
    const CFileLock lock(deskLockName, CFileLock::Mode::exclusive);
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
