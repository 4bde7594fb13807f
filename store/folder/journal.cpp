#include "journal.h"

#include "bus/bus.h"
#include "bus/seat_change.h"
#include "encoding/cp1252.h"
#include "file_descriptor.h"
#include "folder_io.h"
#include "journal_records.h"
#include "record_id.h"
#include "regular_file.h"
#include "station_permissions.h"
#include "store/local_time.h"

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <optional>
#include <pwd.h>
#include <sstream>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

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

std::string priceText(float price) {
    std::ostringstream text;
    text << price;
    return text.str();
}

// The seat whose ticket the record is about: the one sold, or the one a cancellation undid.
const bus::Seat& ticketOf(const bus::SeatChange& change) {
    return change.kind == bus::SeatChange::sale ? change.after : change.before;
}

// The bus's records that no later void of their id on this bus undoes, in the journal's order. A
// last line without its line end is one only when this bus's file, as loaded, bears it out.
std::vector<JournalRecord> recordsInForce(const std::string& content, const bus::CBus& bus) {
    const std::string_view busId = bus.getBusId();
    const BusFileWitness thisBus = [&](const JournalRecord& record) {
        return record.bus == busId ? seatEvidence(bus, record) : SeatEvidence::unknown;
    };
    std::vector<JournalRecord> inForce;
    readJournalRecords(content, thisBus, [&](JournalRecord& record) {
        if (record.bus != busId) {
            return;
        }
        if (record.operation == JournalOperation::voiding) {
            std::erase_if(inForce,
                          [&](const JournalRecord& earlier) { return earlier.id == record.id; });
            return;
        }
        inForce.push_back(std::move(record));
    });
    return inForce;
}

// The id of the sale in force of each seat, from the bus's records in force.
SalesBySeat salesOf(const std::vector<JournalRecord>& inForce) {
    SalesBySeat sales;
    for (const JournalRecord& record : inForce) {
        const int number = std::atoi(record.seat.c_str());
        if (record.operation == JournalOperation::sale) {
            sales[number] = record.id;
        } else {
            sales.erase(number);
        }
    }
    return sales;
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
            priceText(ticket.price),
            encoding::utf8FromCp1252(ticket.name)};
}

// Takes the journal back to size bytes; what a failed write left after them was never a record.
void cutBackTo(int descriptor, off_t size) {
    if (ftruncate(descriptor, size) == 0) {
        fsync(descriptor);
    }
}

// A record goes after a whole line only: a stub a full disk, a crash or a hand left at the end
// (bytes after the last line end) is cut back, so the record is never glued to it. The stub was
// never a record: a desk writes each record with its line end in one write. Answers the size
// the journal ends at.
FileProblem endWithWholeLine(int descriptor, off_t fileSize, off_t& size) {
    size = fileSize;
    char tail[512];
    while (size > 0) {
        const off_t from = size > static_cast<off_t>(sizeof tail) ? size - sizeof tail : 0;
        const ssize_t got = pread(descriptor, tail, static_cast<std::size_t>(size - from), from);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got != size - from) {
            return FileProblem::fromErrno(got < 0 ? errno : EIO);
        }
        const std::string_view bytes(tail, static_cast<std::size_t>(got));
        const std::size_t lastEnd = bytes.rfind('\n');
        if (lastEnd != std::string_view::npos) {
            size = from + static_cast<off_t>(lastEnd) + 1;
            break;
        }
        size = from;
    }
    if (size != fileSize && (ftruncate(descriptor, size) != 0 || fsync(descriptor) != 0)) {
        return FileProblem::fromErrno(errno);
    }
    return {};
}

} // namespace

FileProblem CJournal::readAll(std::string& content) {
    const FileProblem problem = readRegularFileAt(AT_FDCWD, fileName, content);
    if (problem.kind == FileProblem::systemError && problem.error == ENOENT) {
        return {};
    }
    return problem;
}

CJournal::CJournal()
    : window(windowName()), idPrefix(recordIdPrefix(std::time(nullptr), getpid())) {}

FileProblem CJournal::append(const std::string& line) {
    // Read as well, to see how the journal ends.
    const int flags = O_RDWR | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    CFileDescriptor file(open(fileName, flags));
    if (!file.isOpen() && errno == ENOENT) {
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
        file = CFileDescriptor(open(fileName, flags));
    }
    if (!file.isOpen()) {
        return errno == ELOOP ? FileProblem::ofKind(FileProblem::notRegularFile)
                              : FileProblem::fromErrno(errno);
    }
    struct stat status {};
    if (fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode)) {
        return FileProblem::ofKind(FileProblem::notRegularFile);
    }
    off_t size = 0;
    if (const FileProblem problem = endWithWholeLine(file.get(), status.st_size, size)) {
        return problem;
    }
    // A journal cut back to nothing starts again with its header.
    const std::string text = size == 0 ? std::string(journalHeader) + "\r\n" + line : line;
    // One write for the whole record, so records of several desks never interleave. A write the
    // disk took only part of is taken back, so the next record never lands on its stub.
    if (!writeAll(file.get(), text) || fsync(file.get()) != 0) {
        const int error = errno;
        cutBackTo(file.get(), size);
        return FileProblem::fromErrno(error);
    }
    if (!file.closeNow()) {
        return FileProblem::fromErrno(errno);
    }
    return {};
}

FileProblem CJournal::record(const bus::CBus& bus, const bus::SeatChange& change,
                             JournalRecord& written) {
    const JournalOperation operation = change.kind == bus::SeatChange::sale
                                           ? JournalOperation::sale
                                           : JournalOperation::cancellation;
    written = recordOf(bus, change, idPrefix + std::to_string(++sequence), window, operation);
    return append(journalLine(written));
}

FileProblem CJournal::voidRecord(const bus::CBus& bus, const bus::SeatChange& change,
                                 const std::string& id) {
    return append(journalLine(recordOf(bus, change, id, window, JournalOperation::voiding)));
}

FileProblem CJournal::voidRecordMissingFromBusFile(const bus::CBus& bus) {
    std::string content;
    if (const FileProblem problem = readAll(content)) {
        return problem;
    }
    std::vector<JournalRecord> inForce = recordsInForce(content, bus);
    return voidLastIfMissing(bus, inForce);
}

FileProblem CJournal::voidRecordMissingFromBusFile(const bus::CBus& bus, SalesBySeat& sales) {
    sales.clear();
    std::string content;
    if (const FileProblem problem = readAll(content)) {
        return problem;
    }
    std::vector<JournalRecord> inForce = recordsInForce(content, bus);
    if (const FileProblem problem = voidLastIfMissing(bus, inForce)) {
        return problem;
    }
    sales = salesOf(inForce);
    return {};
}

FileProblem CJournal::voidLastIfMissing(const bus::CBus& bus, std::vector<JournalRecord>& inForce) {
    if (inForce.empty()) {
        return {};
    }
    const JournalRecord& record = inForce.back();
    const int number = std::atoi(record.seat.c_str());
    if (number < 1 || number > bus.getCapacity()) {
        return {};
    }
    const bool soldAsRecorded = seatEvidence(bus, record) == SeatEvidence::holdsTicket;
    const bool inTheFile =
        record.operation == JournalOperation::sale ? soldAsRecorded : !soldAsRecorded;
    if (inTheFile) {
        return {};
    }
    JournalRecord voiding = record;
    voiding.moment = localTimestampNow();
    voiding.window = window;
    voiding.operation = JournalOperation::voiding;
    if (const FileProblem problem = append(journalLine(voiding))) {
        return problem;
    }
    inForce.pop_back();
    return {};
}

FileProblem CJournal::salesInForce(const bus::CBus& bus, SalesBySeat& sales) {
    sales.clear();
    std::string content;
    if (const FileProblem problem = readAll(content)) {
        return problem;
    }
    sales = salesOf(recordsInForce(content, bus));
    return {};
}

} // namespace store
