#include "app/journal.h"

#include "app/csv_reader.h"
#include "app/file_descriptor.h"
#include "app/local_time.h"
#include "bus/bus.h"
#include "bus/seat_change.h"
#include "console/cp1252.h"
#include "folder_io.h"
#include "station_permissions.h"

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

namespace app {

namespace {

constexpr char sale[] = "venta";
constexpr char cancellation[] = "cancelacion";
constexpr char voiding[] = "anulacion";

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

// A record as read back: id, fecha, ventanilla, operacion, camion, asiento, tipo, precio,
// pasajero.
using Fields = std::vector<std::string>;
constexpr std::size_t fieldCount = 9;

// The bus's records that no later record voids, in the journal's order.
std::vector<Fields> recordsInForce(const std::string& content, std::string_view busId) {
    std::vector<Fields> inForce;
    CCsvReader reader(content);
    while (const std::optional<CsvRecord> record = reader.next()) {
        const Fields& fields = record->fields;
        // A line without its end is a write cut short: its change was never saved.
        if (!record->wellFormed || !record->lineEnded || fields.size() != fieldCount ||
            fields[4] != busId) {
            continue;
        }
        if (fields[3] == voiding) {
            std::erase_if(inForce, [&](const Fields& earlier) { return earlier[0] == fields[0]; });
            continue;
        }
        inForce.push_back(fields);
    }
    return inForce;
}

// One record, ended as RFC 4180 ends them.
std::string recordLine(const std::string& id, const std::string& window, const char* operation,
                       const Fields& ticket) {
    std::string line =
        csvField(id) + ',' + localTimestampNow() + ',' + csvField(window) + ',' + operation;
    for (const std::string& field : ticket) {
        line += ',' + csvField(field);
    }
    return line + "\r\n";
}

// camion, asiento, tipo, precio and pasajero of the change's ticket.
Fields ticketFields(const bus::CBus& bus, const bus::SeatChange& change) {
    const bus::Seat& ticket = ticketOf(change);
    return {bus.getBusId(), std::to_string(change.number), std::string(1, ticket.type),
            priceText(ticket.price), console::utf8FromCp1252(ticket.name)};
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
    const CFileDescriptor file(open(fileName, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!file.isOpen()) {
        if (errno == ENOENT) {
            return {};
        }
        return errno == ELOOP ? FileProblem{FileProblem::notRegularFile}
                              : FileProblem::fromErrno(errno);
    }
    struct stat status {};
    if (fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode)) {
        return {FileProblem::notRegularFile};
    }
    char buffer[65536];
    for (;;) {
        const ssize_t got = read(file.get(), buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            return FileProblem::fromErrno(errno);
        }
        if (got == 0) {
            return {};
        }
        content.append(buffer, static_cast<std::size_t>(got));
    }
}

CJournal::CJournal()
    : window(windowName()), idPrefix(std::to_string(static_cast<long long>(std::time(nullptr))) +
                                     '-' + std::to_string(getpid()) + '-') {}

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
        if (!problem &&
            (!writeAll(created.get(), std::string(header) + "\r\n") || fsync(created.get()) != 0)) {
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
        return errno == ELOOP ? FileProblem{FileProblem::notRegularFile}
                              : FileProblem::fromErrno(errno);
    }
    struct stat status {};
    if (fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode)) {
        return {FileProblem::notRegularFile};
    }
    off_t size = 0;
    if (const FileProblem problem = endWithWholeLine(file.get(), status.st_size, size)) {
        return problem;
    }
    // A journal cut back to nothing starts again with its header.
    const std::string text = size == 0 ? std::string(header) + "\r\n" + line : line;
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

FileProblem CJournal::record(const bus::CBus& bus, const bus::SeatChange& change, std::string& id) {
    id = idPrefix + std::to_string(++sequence);
    const char* operation = change.kind == bus::SeatChange::sale ? sale : cancellation;
    return append(recordLine(id, window, operation, ticketFields(bus, change)));
}

FileProblem CJournal::voidRecord(const bus::CBus& bus, const bus::SeatChange& change,
                                 const std::string& id) {
    return append(recordLine(id, window, voiding, ticketFields(bus, change)));
}

FileProblem CJournal::settle(const bus::CBus& bus) {
    std::string content;
    if (const FileProblem problem = readAll(content)) {
        return problem;
    }
    const std::vector<Fields> inForce = recordsInForce(content, bus.getBusId());
    if (inForce.empty()) {
        return {};
    }
    const Fields& record = inForce.back();
    const int number = std::atoi(record[5].c_str());
    if (number < 1 || number > bus.getCapacity()) {
        return {};
    }
    const bus::Seat& seat = bus.getSeat(number - 1);
    const bool soldAsRecorded = seat.occupied == 1 && std::string(1, seat.type) == record[6] &&
                                console::utf8FromCp1252(seat.name) == record[8];
    const bool inTheFile = record[3] == sale ? soldAsRecorded : !soldAsRecorded;
    if (inTheFile) {
        return {};
    }
    return append(recordLine(record[0], window, voiding, Fields(record.begin() + 4, record.end())));
}

FileProblem CJournal::salesInForce(const bus::CBus& bus, SalesBySeat& sales) {
    sales.clear();
    std::string content;
    if (const FileProblem problem = readAll(content)) {
        return problem;
    }
    for (const Fields& record : recordsInForce(content, bus.getBusId())) {
        const int number = std::atoi(record[5].c_str());
        if (record[3] == sale) {
            sales[number] = record[0];
        } else {
            sales.erase(number);
        }
    }
    return {};
}

} // namespace app
