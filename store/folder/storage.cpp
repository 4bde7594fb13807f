#include "storage.h"

#include "bus/bus.h"
#include "bus/dialogue_texts.h"
#include "bus/seat_change.h"
#include "file_descriptor.h"
#include "folder_io.h"
#include "folder_lock.h"
#include "folder_names.h"
#include "regular_file.h"
#include "store/route_table.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sstream>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace store {

namespace {

constexpr char damagedMark[] = ".damaged";
// A folder holding this many copies of one damaged file needs a person, not another copy.
constexpr int mostDamagedCopies = 1000;
// A bus file the desk writes is a few hundred bytes; reading more than this only finds junk.
constexpr std::size_t mostBytesRead = 1 << 20;

// Puts a finished copy at copyName unless something is there already.
bool placeWithoutReplacing(const std::string& temporaryName, const std::string& copyName) {
    if (renameat2(AT_FDCWD, temporaryName.c_str(), AT_FDCWD, copyName.c_str(), RENAME_NOREPLACE) ==
        0) {
        return true;
    }
    if (errno != EINVAL && errno != ENOSYS) {
        return false;
    }
    // File systems without RENAME_NOREPLACE: a hard link refuses an existing name as well.
    if (link(temporaryName.c_str(), copyName.c_str()) != 0) {
        return false;
    }
    unlink(temporaryName.c_str());
    return true;
}

// A copy already kept of these very bytes, by this desk or another: a damaged file is copied once
// however many desks load it, and however often.
std::string earlierCopyOf(const std::string& fileName, const std::string& content) {
    const std::string copyPrefix = fileName + damagedMark;
    const auto isCopyName = [&](std::string_view name) {
        const std::string_view number = name.substr(std::min(name.size(), copyPrefix.size() + 1));
        return name.starts_with(copyPrefix) &&
               (name.size() == copyPrefix.size() ||
                (name[copyPrefix.size()] == '.' && !number.empty() &&
                 number.find_first_not_of("0123456789") == std::string_view::npos));
    };
    std::vector<std::string> copies;
    static_cast<void>(namesIn(AT_FDCWD, isCopyName, copies));
    for (const std::string& name : copies) {
        FileProblem problem;
        struct stat status {};
        const CFileDescriptor copy = openRegularFileAt(AT_FDCWD, name.c_str(), status, problem);
        std::string copied;
        bool oversized = false;
        if (!problem && static_cast<std::size_t>(status.st_size) == content.size() &&
            !readStartOf(copy.get(), mostBytesRead, copied, oversized) && copied == content) {
            return name;
        }
    }
    return {};
}

// Copies the open damaged file to the first free name among "<fileName>.damaged",
// "<fileName>.damaged.1", …, keeping every earlier copy and the file's own mode and group. The copy
// is written whole under a temporary name first, so a copy by its final name is never cut short.
// Answers the copy's name, or an empty one with the reason.
std::string keepDamagedCopy(int source, const std::string& fileName, mode_t mode, gid_t group,
                            FileProblem& problem) {
    std::string temporaryName;
    CFileDescriptor copy = createTemporaryFor(fileName, temporaryName);
    if (!copy.isOpen()) {
        problem = FileProblem::fromErrno(errno);
        return {};
    }
    problem = copyWhole(source, copy.get());
    // In the damaged file's group where this clerk may give it; a copy in the clerk's own group is
    // still a copy.
    if (!problem && fchown(copy.get(), static_cast<uid_t>(-1), group) != 0 && errno != EPERM) {
        problem = FileProblem::fromErrno(errno);
    }
    if (!problem && (fchmod(copy.get(), mode) != 0 || fsync(copy.get()) != 0)) {
        problem = FileProblem::fromErrno(errno);
    }
    if (!copy.closeNow() && !problem) {
        problem = FileProblem::fromErrno(errno);
    }
    for (int number = 0; !problem && number < mostDamagedCopies; ++number) {
        std::string copyName = fileName + damagedMark;
        if (number > 0) {
            copyName += '.' + std::to_string(number);
        }
        if (placeWithoutReplacing(temporaryName, copyName)) {
            problem = syncFolder();
            if (!problem) {
                return copyName;
            }
            unlink(copyName.c_str());
            return {};
        }
        if (errno != EEXIST) {
            problem = FileProblem::fromErrno(errno);
        }
    }
    if (!problem) {
        problem = FileProblem::fromErrno(EEXIST);
    }
    unlink(temporaryName.c_str());
    return {};
}

LoadReport unusableWith(bus::CBus& bus, const FileProblem& problem) {
    // What the file holds is unknown, so no seat can be shown free.
    bus.holdAllSeats();
    return {LoadOutcome::unusable, {}, problem};
}

// Reads the bus's file into the bus, keeping a damaged file's copy; content is what it held,
// when it could be read.
LoadReport loadBusFile(bus::CBus& bus, std::optional<std::string>& content) {
    const std::string fileName = bus.getFileName();
    struct stat entry {};
    if (lstat(fileName.c_str(), &entry) != 0) {
        if (errno == ENOENT) {
            return {LoadOutcome::missing, {}, {}};
        }
        return unusableWith(bus, FileProblem::fromErrno(errno));
    }
    if (!S_ISREG(entry.st_mode)) {
        return unusableWith(bus, FileProblem::ofKind(FileProblem::notRegularFile));
    }
    FileProblem openProblem;
    struct stat status {};
    const CFileDescriptor file = openRegularFileAt(AT_FDCWD, fileName.c_str(), status, openProblem);
    if (openProblem) {
        return unusableWith(bus, openProblem);
    }
    std::string read;
    bool oversized = false;
    if (const FileProblem problem = readStartOf(file.get(), mostBytesRead, read, oversized)) {
        return unusableWith(bus, problem);
    }
    const std::string& bytes = content.emplace(std::move(read));
    std::istringstream in(bytes);
    if (bus.load(in) && !oversized) {
        return {LoadOutcome::loaded, {}, {}};
    }
    FileProblem copyProblem;
    std::string copyName = oversized ? std::string() : earlierCopyOf(fileName, bytes);
    if (copyName.empty()) {
        copyName = keepDamagedCopy(file.get(), fileName, status.st_mode & 07777, status.st_gid,
                                   copyProblem);
    }
    return {LoadOutcome::damaged, copyName, copyProblem};
}

// The bus's file text, as save writes it.
FileProblem fileTextOf(const bus::CBus& bus, std::string& text) {
    std::ostringstream out;
    bus.save(out);
    if (!out) {
        return FileProblem::fromErrno(ENOMEM);
    }
    text = out.str();
    return {};
}

CommitResult failedWith(FileProblem problem) {
    return {CommitResult::failed, nullptr, std::move(problem), {}};
}

CommitResult refusedWith(const char* refusal) {
    return {CommitResult::refused, refusal, {}, {}};
}

} // namespace

void CBusStorage::sweepTemporaryFiles(const bus::CBus& bus) {
    const CFolderHold lock(folderLock);
    if (!lock.isHeld()) {
        return;
    }
    const std::string prefix = std::string(bus.getFileName()) + std::string(temporaryMark);
    std::vector<std::string> leftovers;
    static_cast<void>(namesIn(
        AT_FDCWD,
        [&](std::string_view name) {
            return name.size() == prefix.size() + temporaryLetters && name.starts_with(prefix);
        },
        leftovers));
    for (const std::string& name : leftovers) {
        // A link of that name goes, never what it points to.
        unlink(name.c_str());
    }
}

bool CBusStorage::exists(const bus::CBus& bus) const {
    struct stat status {};
    return lstat(bus.getFileName(), &status) == 0 && S_ISREG(status.st_mode);
}

LoadReport CBusStorage::load(bus::CBus& bus) {
    std::optional<std::string> content;
    const LoadReport report = loadBusFile(bus, content);
    const std::string fileName = bus.getFileName();
    if (content) {
        known[fileName] = std::move(*content);
    }
    if (report.outcome == LoadOutcome::unusable) {
        unsaveable[fileName] = report.problem;
    } else if (report.outcome == LoadOutcome::damaged && report.copyName.empty()) {
        unsaveable[fileName] = FileProblem::ofKind(FileProblem::damagedNotCopied);
    }
    return report;
}

LoadReport CBusStorage::loadLocked(bus::CBus& bus) {
    const CFolderHold lock(folderLock);
    const LoadReport report = load(bus);
    // A desk killed between a record and its save left a record its bus file never took. Only a
    // file read whole is evidence of that; a journal that cannot be settled now is settled by the
    // next change.
    if (lock.isHeld() && report.outcome == LoadOutcome::loaded) {
        static_cast<void>(journal.voidRecordMissingFromBusFile(bus));
    }
    return report;
}

bool CBusStorage::canSave(const bus::CBus& bus) const {
    return !unsaveable.contains(bus.getFileName());
}

FileProblem CBusStorage::save(const bus::CBus& bus) {
    const std::string fileName = bus.getFileName();
    if (const auto refused = unsaveable.find(fileName); refused != unsaveable.end()) {
        return refused->second;
    }
    std::string text;
    if (const FileProblem problem = fileTextOf(bus, text)) {
        return problem;
    }
    if (const FileProblem problem = replaceWhole(fileName, text)) {
        return problem;
    }
    known[fileName] = std::move(text);
    // Without the directory synced a crash could still bring back the old file. Once renamed,
    // though, the new file is what every read finds: a folder that cannot be synced is not a
    // reason to show the clerk the old one.
    static_cast<void>(syncFolder());
    return {};
}

FileProblem CBusStorage::create(const bus::CBus& bus, bool& created) {
    created = false;
    const std::string fileName = bus.getFileName();
    const CFolderHold lock(folderLock);
    if (!lock.isHeld()) {
        return lock.problem();
    }
    std::string written;
    if (const FileProblem problem = fileTextOf(bus, written)) {
        return problem;
    }
    std::string temporaryName;
    if (const FileProblem problem = writeTemporaryFor(fileName, written, temporaryName)) {
        return problem;
    }
    if (!placeWithoutReplacing(temporaryName, fileName)) {
        const int error = errno;
        unlink(temporaryName.c_str());
        return error == EEXIST ? FileProblem{} : FileProblem::fromErrno(error);
    }
    created = true;
    known[fileName] = std::move(written);
    // As for a save: once linked, the new file is what every read finds.
    static_cast<void>(syncFolder());
    return {};
}

bool CBusStorage::isCurrent(const std::string& fileName) const {
    const auto last = known.find(fileName);
    if (last == known.end()) {
        return false;
    }
    FileProblem problem;
    struct stat status {};
    const CFileDescriptor file = openRegularFileAt(AT_FDCWD, fileName.c_str(), status, problem);
    std::string content;
    bool oversized = false;
    return !problem && !readStartOf(file.get(), mostBytesRead, content, oversized) && !oversized &&
           content == last->second;
}

std::optional<LoadReport> CBusStorage::refresh(bus::CBus& bus) {
    const std::string fileName = bus.getFileName();
    if (!canSave(bus) || isCurrent(fileName)) {
        return std::nullopt;
    }
    return load(bus);
}

CommitResult CBusStorage::commit(bus::CBus& bus, const bus::SeatChange& change) {
    const std::string fileName = bus.getFileName();
    const CFolderHold lock(folderLock);
    if (!lock.isHeld()) {
        const bool failed = lock.outcome() == CFolderHold::Outcome::failed;
        return {failed ? CommitResult::failed : CommitResult::busy,
                nullptr,
                concerning(lock.problem(), fileName),
                {}};
    }
    // Read whatever the stat says: only the bytes tell one version of a file from the next.
    const LoadReport report = canSave(bus) ? load(bus) : LoadReport{LoadOutcome::unusable, {}, {}};
    if (!canSave(bus)) {
        return failedWith(concerning(unsaveable[fileName], fileName));
    }
    // One reading of the journal settles the bus and tells the sale in force of each seat.
    SalesBySeat sales;
    FileProblem journalProblem;
    if (report.outcome == LoadOutcome::loaded) {
        journalProblem = journal.voidRecordMissingFromBusFile(bus, sales);
    } else if (change.kind == bus::SeatChange::cancellation) {
        journalProblem = CJournal::salesInForce(bus, sales);
    }
    if (journalProblem) {
        return failedWith(concerning(journalProblem, CJournal::fileName));
    }
    if (const char* refusal = bus.refusalFor(change)) {
        return refusedWith(refusal);
    }
    if (change.kind == bus::SeatChange::cancellation) {
        const auto sold = sales.find(change.number);
        const std::string soldBy = sold == sales.end() ? std::string() : sold->second;
        if (soldBy != change.cancelledSale) {
            // Cancelled and sold again meanwhile: the ticket the clerk saw is no longer there.
            return refusedWith(texts::seatAlreadyFree);
        }
    }
    // The record first: a change is made only once the journal holds it.
    JournalRecord record;
    if (const FileProblem problem = journal.record(bus, change, record)) {
        return failedWith(concerning(problem, CJournal::fileName));
    }
    // The seat alone changes, and the counters are the seats' own: putting it back undoes it.
    const bus::Seat asItWas = bus.getSeat(change.number - 1);
    bus.apply(change);
    if (const FileProblem problem = save(bus)) {
        bus.apply({change.kind, change.number, change.after, asItWas});
        // A void that fails too is written by the next desk to settle this bus.
        static_cast<void>(journal.voidRecord(bus, change, record.id));
        return failedWith(concerning(problem, fileName));
    }
    return {CommitResult::made, nullptr, {}, std::move(record)};
}

FileProblem CBusStorage::reloadAndSave(bus::CBus& bus) {
    const std::string fileName = bus.getFileName();
    if (const auto refused = unsaveable.find(fileName); refused != unsaveable.end()) {
        return refused->second;
    }
    const CFolderHold lock(folderLock, CFolderHold::OnEnd::waitThrough);
    if (!lock.isHeld()) {
        return lock.problem();
    }
    // What the file holds is what is saved again, damaged or not.
    static_cast<void>(refresh(bus));
    return save(bus);
}

CBusStorage::CBusStorage(CFolderLock& lock) : folderLock(lock) {}

void settleBusFile(const Route& route, CJournal& journal) {
    bus::CBus bus(route.busId, route.destination, route.capacity, bus::CBus::Announce::silently);
    std::optional<std::string> content;
    // A file that does not load whole voids nothing.
    if (loadBusFile(bus, content).outcome == LoadOutcome::loaded) {
        static_cast<void>(journal.voidRecordMissingFromBusFile(bus));
    }
}

FileProblem saveEmptyBusFile(const Route& route) {
    const bus::CBus bus(route.busId, route.destination, route.capacity,
                        bus::CBus::Announce::silently);
    std::string text;
    if (const FileProblem problem = fileTextOf(bus, text)) {
        return problem;
    }
    return replaceWhole(bus.getFileName(), text);
}

} // namespace store
