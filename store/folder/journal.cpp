#include "journal.h"

#include "bus/bus.h"
#include "bus/seat_change.h"
#include "encoding/cp1252.h"
#include "file_descriptor.h"
#include "folder_io.h"
#include "journal_records.h"
#include "record_id.h"
#include "station_permissions.h"
#include "store/local_time.h"

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <optional>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace store {

namespace {

std::string windowName() {
    const passwd* user = getpwuid(geteuid());
    const std::string login = user != nullptr ? user->pw_name : std::to_string(geteuid());
    const char* terminal = ttyname(STDIN_FILENO);
    std::string shown = terminal != nullptr ? terminal : "-";
    if (shown.starts_with("/dev/")) {
        shown.erase(0, 5);
    }
    return login + '@' + shown;
}

// The seat whose ticket the record is about: the one sold, or the one a cancellation undid.
const bus::Seat& ticketOf(const bus::SeatChange& change) {
    return change.kind == bus::SeatChange::sale ? change.after : change.before;
}

// The record of the change's ticket, made now at this window.
JournalRecord recordOf(const bus::CBus& bus, const bus::SeatChange& change, std::string id,
                       std::string window, JournalOperation operation) {
    const bus::Seat& ticket = ticketOf(change);
    return {std::move(id),
            localTimestampNow(),
            std::move(window),
            operation,
            bus.getBusId(),
            std::to_string(change.number),
            std::string(1, ticket.type),
            ticket.price.text(),
            encoding::utf8FromCp1252(ticket.name)};
}

// Takes the journal back to size bytes; what a failed write left after them was never a record.
void cutBackTo(int descriptor, off_t size) {
    if (ftruncate(descriptor, size) == 0) {
        fsync(descriptor);
    }
}

} // namespace

CJournal::CJournal()
    : window(windowName()), idPrefix(recordIdPrefix(std::time(nullptr), getpid())) {}

FileProblem CJournal::createWithHeader() {
    // Created whole with its header, so no record can come before the header.
    std::string temporaryName;
    CFileDescriptor created = createTemporaryFor(fileName, temporaryName);
    if (!created.isOpen()) {
        return FileProblem::fromErrno(errno);
    }
    // Whoever makes it, every clerk of the station goes on writing it.
    FileProblem problem = CStationPermissions::ofFolder().giveTo(created.get());
    if (!problem && (!writeAll(created.get(), std::string(journalHeader) + "\r\n") ||
                     fsync(created.get()) != 0)) {
        problem = FileProblem::fromErrno(errno);
    }
    created.closeNow();
    const bool placed = !problem && link(temporaryName.c_str(), fileName) == 0;
    const int error = errno;
    unlink(temporaryName.c_str());
    if (problem) {
        return problem;
    }
    if (!placed && error != EEXIST) {
        return FileProblem::fromErrno(error);
    }
    return {};
}

FileProblem CJournal::look(bool create) {
    struct stat entry {};
    if (fstatat(AT_FDCWD, fileName, &entry, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno != ENOENT) {
            return FileProblem::fromErrno(errno);
        }
        if (!create) {
            file = {};
            index.lookAtNone();
            return {};
        }
        if (const FileProblem problem = createWithHeader()) {
            return problem;
        }
        if (fstatat(AT_FDCWD, fileName, &entry, AT_SYMLINK_NOFOLLOW) != 0) {
            return FileProblem::fromErrno(errno);
        }
    }
    if (!S_ISREG(entry.st_mode)) {
        file = {};
        return FileProblem::ofKind(FileProblem::notRegularFile);
    }
    if (!file.isOpen() || entry.st_dev != openDevice || entry.st_ino != openInode) {
        // Read as well, to see how the journal ends.
        const int flags = O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
        file = CFileDescriptor(open(fileName, O_RDWR | flags));
        writeError = 0;
        if (!file.isOpen() && (errno == EACCES || errno == EROFS)) {
            writeError = errno;
            file = CFileDescriptor(open(fileName, O_RDONLY | flags));
        }
        if (!file.isOpen()) {
            return errno == ELOOP ? FileProblem::ofKind(FileProblem::notRegularFile)
                                  : FileProblem::fromErrno(errno);
        }
        if (fstat(file.get(), &entry) != 0 || !S_ISREG(entry.st_mode)) {
            file = {};
            return FileProblem::ofKind(FileProblem::notRegularFile);
        }
        openDevice = entry.st_dev;
        openInode = entry.st_ino;
    }
    return index.look(file.get(), entry);
}

FileProblem CJournal::lookUnlessSeen(Look lookFirst, bool create) {
    return lookFirst == Look::asLastSeen && file.isOpen() ? FileProblem{} : look(create);
}

FileProblem CJournal::appendUnsynced(const JournalRecord& record) {
    if (writeError != 0) {
        return FileProblem::fromErrno(writeError);
    }
    // A record goes after a whole line only: a stub a full disk, a crash or a hand left at the
    // end is cut back, so the record is never glued to it. The stub was never a record: a desk
    // writes each record with its line end in one write.
    const off_t size = index.wholeEnd();
    if (index.size() != size && (ftruncate(file.get(), size) != 0 || fsync(file.get()) != 0)) {
        return FileProblem::fromErrno(errno);
    }
    // A journal cut back to nothing starts again with its header.
    const std::string line = journalLine(record);
    std::string text = size == 0 ? std::string(journalHeader) + "\r\n" + line : line;
    // One write for the whole record, so records of several desks never interleave. A write the
    // disk took only part of is taken back, so the next record never lands on its stub.
    if (!writeAll(file.get(), text)) {
        const int error = errno;
        cutBackTo(file.get(), size);
        return FileProblem::fromErrno(error);
    }
    unsynced = Unsynced{record, std::move(text), size};
    return {};
}

FileProblem CJournal::keepWritten(FileProblem synced) {
    Unsynced written = std::move(*std::exchange(unsynced, std::nullopt));
    if (synced) {
        cutBackTo(file.get(), written.start);
        return synced;
    }
    index.wrote(written.record, written.text);
    return {};
}

FileProblem CJournal::append(const JournalRecord& record) {
    if (const FileProblem problem = appendUnsynced(record)) {
        return problem;
    }
    return keepWritten(fsync(file.get()) == 0 ? FileProblem{} : FileProblem::fromErrno(errno));
}

FileProblem CJournal::startRecord(const bus::CBus& bus, const bus::SeatChange& change,
                                  JournalRecord& written, Look lookFirst) {
    const JournalOperation operation = change.kind == bus::SeatChange::sale
                                           ? JournalOperation::sale
                                           : JournalOperation::cancellation;
    written = recordOf(bus, change, idPrefix + std::to_string(++sequence), window, operation);
    if (const FileProblem problem = lookUnlessSeen(lookFirst, true)) {
        return problem;
    }
    if (const FileProblem problem = appendUnsynced(written)) {
        return problem;
    }
    syncing.emplace(file.get(), SyncThread::second);
    return {};
}

bool CJournal::recordSynced() const {
    return syncing && !syncing->wait();
}

FileProblem CJournal::finishRecord() {
    const FileProblem synced = syncing->wait();
    syncing.reset();
    return keepWritten(synced);
}

FileProblem CJournal::voidRecord(const bus::CBus& bus, const bus::SeatChange& change,
                                 const std::string& id) {
    if (const FileProblem problem = look(true)) {
        return problem;
    }
    return append(recordOf(bus, change, id, window, JournalOperation::voiding));
}

FileProblem CJournal::voidRecordMissingFromBusFile(const bus::CBus& bus) {
    if (const FileProblem problem = look(false)) {
        return problem;
    }
    return voidLastIfMissing(bus);
}

FileProblem CJournal::voidRecordsMissingFromBusFiles(std::span<bus::CBus* const> buses) {
    if (const FileProblem problem = look(false)) {
        return problem;
    }
    FileProblem first = index.reachLastOf(buses);
    for (const bus::CBus* bus : buses) {
        const FileProblem problem = voidLastIfMissing(*bus);
        if (!first) {
            first = problem;
        }
    }
    return first;
}

FileProblem CJournal::voidLastIfMissing(const bus::CBus& bus) {
    // A crash before the folder was synced may have taken back the saves of several records, the
    // last first: each is voided in turn until the file holds the change of the last in force.
    for (;;) {
        std::optional<JournalRecord> last;
        if (const FileProblem problem = index.lastInForce(bus, last)) {
            return problem;
        }
        if (!last) {
            return {};
        }
        const int number = std::atoi(last->seat.c_str());
        if (number < 1 || number > bus.getCapacity()) {
            return {};
        }
        const bool soldAsRecorded = seatEvidence(bus, *last) == SeatEvidence::holdsTicket;
        const bool inTheFile =
            last->operation == JournalOperation::sale ? soldAsRecorded : !soldAsRecorded;
        if (inTheFile) {
            return {};
        }
        JournalRecord voiding = std::move(*last);
        voiding.moment = localTimestampNow();
        voiding.window = window;
        voiding.operation = JournalOperation::voiding;
        if (const FileProblem problem = append(voiding)) {
            return problem;
        }
    }
}

FileProblem CJournal::saleInForce(const bus::CBus& bus, int seat, std::string& id, Look lookFirst) {
    id.clear();
    if (const FileProblem problem = lookUnlessSeen(lookFirst, false)) {
        return problem;
    }
    return index.saleInForce(bus, seat, id);
}

FileProblem CJournal::salesInForce(const bus::CBus& bus, SalesBySeat& sales) {
    sales.clear();
    if (const FileProblem problem = look(false)) {
        return problem;
    }
    // A free seat has no ticket to cancel.
    for (int number = 1; number <= bus.getCapacity(); ++number) {
        if (bus.getSeat(number - 1).occupied == bus::freeSeatMark) {
            continue;
        }
        std::string id;
        if (const FileProblem problem = index.saleInForce(bus, number, id)) {
            sales.clear();
            return problem;
        }
        if (!id.empty()) {
            sales[number] = std::move(id);
        }
    }
    return {};
}

} // namespace store
