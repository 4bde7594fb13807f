#include "storage.h"

#include "bus/bus.h"
#include "bus/dialogue_texts.h"
#include "bus/seat_change.h"
#include "console/console.h"
#include "file_descriptor.h"
#include "folder_io.h"
#include "folder_lock.h"
#include "folder_names.h"
#include "regular_file.h"
#include "store/route_table.h"
#include "sync_aside.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <future>
#include <optional>
#include <span>
#include <sstream>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace store {

// A bus file's bytes as read, or why they could not be.
struct BusFileRead {
    std::optional<LoadReport> unread; // missing, or unusable with its problem
    CFileDescriptor file;
    struct stat status {};
    std::string bytes;
    bool oversized = false;
};

namespace {

// What was promised, or false where the promise went unkept.
bool answerOf(const std::shared_future<bool>& answer) {
    try {
        return answer.get();
    } catch (const std::future_error&) {
        return false;
    }
}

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

BusFileRead readBusFile(const std::string& fileName) {
    BusFileRead read;
    struct stat entry {};
    if (lstat(fileName.c_str(), &entry) != 0) {
        read.unread = errno == ENOENT
                          ? LoadReport{LoadOutcome::missing, {}, {}}
                          : LoadReport{LoadOutcome::unusable, {}, FileProblem::fromErrno(errno)};
        return read;
    }
    if (!S_ISREG(entry.st_mode)) {
        read.unread = {LoadOutcome::unusable, {}, FileProblem::ofKind(FileProblem::notRegularFile)};
        return read;
    }
    FileProblem problem;
    read.file = openRegularFileAt(AT_FDCWD, fileName.c_str(), read.status, problem);
    if (!problem) {
        problem = readStartOf(read.file.get(), mostBytesRead, read.bytes, read.oversized);
    }
    if (problem) {
        read.unread = {LoadOutcome::unusable, {}, problem};
    }
    return read;
}

// Loads what was read of the bus's file into the bus, keeping a damaged file's copy.
LoadReport loadRead(bus::CBus& bus, const BusFileRead& read) {
    if (read.unread) {
        return read.unread->outcome == LoadOutcome::unusable
                   ? unusableWith(bus, read.unread->problem)
                   : *read.unread;
    }
    std::istringstream in(read.bytes);
    if (bus.load(in) && !read.oversized) {
        return {LoadOutcome::loaded, {}, {}};
    }
    const std::string fileName = bus.getFileName();
    FileProblem copyProblem;
    std::string copyName = read.oversized ? std::string() : earlierCopyOf(fileName, read.bytes);
    if (copyName.empty()) {
        copyName = keepDamagedCopy(read.file.get(), fileName, read.status.st_mode & 07777,
                                   read.status.st_gid, copyProblem);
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

std::optional<OtherCapacity> CBusStorage::otherCapacityOf(const bus::CBus& bus) const {
    // More seats than this is no bus file the desk wrote, and is not made a bus of.
    constexpr int mostSeatsRead = 1000;
    const BusFileRead read = readBusFile(bus.getFileName());
    const int seats = bus::CBus::seatLinesIn(read.bytes);
    if (read.unread || read.oversized || seats == bus.getCapacity() || seats < 1 ||
        seats > mostSeatsRead) {
        return std::nullopt;
    }
    bus::CBus written(bus.getBusId(), bus.getDestination(), seats, bus::CBus::Announce::silently);
    std::istringstream in(read.bytes);
    if (!written.load(in)) {
        return std::nullopt;
    }
    return OtherCapacity{seats, written.occupiedSeats() > 0};
}

LoadReport CBusStorage::load(bus::CBus& bus) {
    return loadFrom(bus, readBusFile(bus.getFileName()));
}

LoadReport CBusStorage::loadFrom(bus::CBus& bus, const BusFileRead& read) {
    const LoadReport report = loadRead(bus, read);
    const std::string fileName = bus.getFileName();
    if (!read.unread) {
        known[fileName] = {read.bytes, report.outcome};
    }
    if (report.outcome == LoadOutcome::unusable) {
        unsaveable[fileName] = report.problem;
    } else if (report.outcome == LoadOutcome::damaged && report.copyName.empty()) {
        unsaveable[fileName] = FileProblem::ofKind(FileProblem::damagedNotCopied);
    }
    return report;
}

std::optional<LoadOutcome> CBusStorage::knownOutcome(const std::string& fileName,
                                                     const BusFileRead& read) const {
    const auto last = known.find(fileName);
    if (read.unread || read.oversized || last == known.end() || last->second.bytes != read.bytes) {
        return std::nullopt;
    }
    return last->second.outcome;
}

LoadReport CBusStorage::loadLocked(bus::CBus& bus) {
    const CFolderHold lock(folderLock);
    const LoadReport report = load(bus);
    if (lock.isHeld() && report.outcome == LoadOutcome::loaded) {
        bus::CBus* const loaded[] = {&bus};
        settle(loaded);
    }
    return report;
}

void CBusStorage::settle(std::span<bus::CBus* const> loaded) {
    // A desk killed between a record and its save left a record its bus file never took. Only a
    // file read whole is evidence of that; a journal that cannot be settled now is settled by the
    // next change.
    static_cast<void>(journal.voidRecordsMissingFromBusFiles(loaded));
}

FileProblem CBusStorage::salesInForce(const bus::CBus& bus, SalesBySeat& sales) {
    return journal.salesInForce(bus, sales);
}

bool CBusStorage::canSave(const bus::CBus& bus) const {
    return !unsaveable.contains(bus.getFileName());
}

FileProblem CBusStorage::replaceFile(const bus::CBus& bus) {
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
    known[fileName] = {std::move(text), LoadOutcome::loaded};
    return {};
}

FileProblem CBusStorage::save(const bus::CBus& bus) {
    if (const FileProblem problem = replaceFile(bus)) {
        return problem;
    }
    // Without the directory synced a crash could still bring back the old file. Once renamed,
    // though, the new file is what every read finds: a folder that cannot be synced is not a
    // reason to show the clerk the old one.
    static_cast<void>(folderLock.sync());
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
    known[fileName] = {std::move(written), LoadOutcome::loaded};
    // As for a save: once linked, the new file is what every read finds.
    static_cast<void>(folderLock.sync());
    return {};
}

std::optional<LoadReport> CBusStorage::refresh(bus::CBus& bus) {
    if (!canSave(bus)) {
        return std::nullopt;
    }
    // Its bytes tell, not its stat: inodes are reused at once and some file systems keep whole
    // seconds. Read once, and parsed only when they changed.
    const BusFileRead read = readBusFile(bus.getFileName());
    if (knownOutcome(bus.getFileName(), read)) {
        return std::nullopt;
    }
    return loadFrom(bus, read);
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
    if (!canSave(bus)) {
        return failedWith(concerning(unsaveable[fileName], fileName));
    }
    // Read whatever the stat says: only the bytes tell one version of a file from the next. The
    // bus already holds the bytes it last read or wrote.
    BusFileRead read = readBusFile(fileName);
    const std::optional<LoadOutcome> unchanged = knownOutcome(fileName, read);
    const LoadOutcome outcome = unchanged ? *unchanged : loadFrom(bus, read).outcome;
    if (!canSave(bus)) {
        return failedWith(concerning(unsaveable[fileName], fileName));
    }
    // One look at the journal for the whole change: under the lock only this desk writes it.
    CJournal::Look look = CJournal::Look::anew;
    FileProblem journalProblem;
    if (outcome == LoadOutcome::loaded) {
        journalProblem = journal.voidRecordMissingFromBusFile(bus);
        look = CJournal::Look::asLastSeen;
    }
    std::string soldBy;
    if (!journalProblem && change.kind == bus::SeatChange::cancellation) {
        journalProblem = journal.saleInForce(bus, change.number, soldBy, look);
        look = CJournal::Look::asLastSeen;
    }
    if (journalProblem) {
        return failedWith(concerning(journalProblem, CJournal::fileName));
    }
    if (const char* refusal = bus.refusalFor(change)) {
        return refusedWith(refusal);
    }
    if (change.kind == bus::SeatChange::cancellation && soldBy != change.cancelledSale) {
        // Cancelled and sold again meanwhile: the ticket the clerk saw is no longer there.
        return refusedWith(texts::seatAlreadyFree);
    }
    // The seat alone changes, and the counters are the seats' own: putting it back undoes it.
    const bus::Seat asItWas = bus.getSeat(change.number - 1);
    const bus::SeatChange undoing{change.kind, change.number, change.after, asItWas};
    bus.apply(change);
    // The file's next content is written into the file made ahead without a name, or else under
    // its temporary name, which nothing reads, before the record, as making a file would wait for
    // a journal sync under way. The two are synced at once on the sync threads while the desk
    // makes ready the screen that shows the change made; it goes out only once both are synced,
    // the change named and renamed in and the folder synced.
    std::string text;
    UnsyncedTemporary temporary;
    FileProblem saveProblem = fileTextOf(bus, text);
    if (!saveProblem) {
        saveProblem = writeUnsyncedTemporaryFor(fileName, text, temporary, &spare);
    }
    std::optional<CPlacingUnderWay> placing;
    // Answered once the record is started. Made after placing, so that even a way out before
    // the answer lets placing's thread go on, and placing end.
    std::promise<bool> recordStarted;
    if (!saveProblem) {
        // Renamed on the sync's thread as soon as both syncs are done, and the folder synced right
        // after, with no thread woken in between. The next commit's file is made once that sync
        // is done, so it stays out of it.
        placing.emplace(
            [&, started = recordStarted.get_future().share()] {
                return placeOnceRecorded(temporary, fileName, [&] {
                    return answerOf(started) && journal.recordSynced();
                });
            },
            folderLock.duplicate(), std::move(read.file), spare.maker());
    }
    // The record first: a change is made only once the journal holds it.
    JournalRecord record;
    FileProblem recordProblem = journal.startRecord(bus, change, record, look);
    recordStarted.set_value(!recordProblem);
    if (!recordProblem && !saveProblem) {
        console::prepareWhileWaiting();
    }
    // The file's side first, as its thread looks at the record's sync.
    if (placing) {
        saveProblem = placing->wait();
    }
    if (!recordProblem) {
        recordProblem = journal.finishRecord();
    }
    if (recordProblem) {
        bus.apply(undoing);
        return failedWith(concerning(recordProblem, CJournal::fileName));
    }
    if (saveProblem) {
        bus.apply(undoing);
        // A void that fails too is written by the next desk to settle this bus.
        static_cast<void>(journal.voidRecord(bus, change, record.id));
        return failedWith(concerning(saveProblem, fileName));
    }
    // A desk that reads the file before its folder is synced syncs the folder too before it
    // confirms a change of its own, and a crash before either sync leaves records the settling
    // voids, the last first.
    placing->holdScreenForFolderSync();
    known[fileName] = {std::move(text), LoadOutcome::loaded};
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
    bus::CBus bus(route.busId.c_str(), route.destination.c_str(), route.capacity,
                  bus::CBus::Announce::silently);
    // A file that does not load whole voids nothing.
    if (loadRead(bus, readBusFile(bus.getFileName())).outcome == LoadOutcome::loaded) {
        static_cast<void>(journal.voidRecordMissingFromBusFile(bus));
    }
}

FileProblem saveEmptyBusFile(const Route& route) {
    const bus::CBus bus(route.busId.c_str(), route.destination.c_str(), route.capacity,
                        bus::CBus::Announce::silently);
    std::string text;
    if (const FileProblem problem = fileTextOf(bus, text)) {
        return problem;
    }
    return replaceWhole(bus.getFileName(), text);
}

} // namespace store
