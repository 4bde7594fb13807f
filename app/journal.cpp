/*
 * Keeps an append-only CSV journal of seat changes in the working directory and squares it with a
 * bus. A change becomes one line under a new id; undoing it adds a second line under the same id,
 * and the first one stays. settle reads the journal back, finds the bus's last record still in
 * force and voids it when the bus's seats do not bear it out, so it needs a bus already loaded
 * from its file. Every line goes through append, which makes the journal, header first, when there
 * is none.
 */
#include "app/journal.h"

#include "app/csv_reader.h"
#include "app/file_descriptor.h"
#include "app/journal_records.h"
#include "app/local_time.h"
#include "app/record_id.h"
#include "app/regular_file.h"
#include "bus/bus.h"
#include "bus/seat_change.h"
#include "console/cp1252.h"
#include "folder_io.h"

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

constexpr const char* sale = saleOperation;
constexpr const char* cancellation = cancellationOperation;
constexpr const char* voiding = voidingOperation;

// Joins login and terminal, as in clerk@pts/3 for /dev/pts/3. A user without a passwd entry shows
// as the effective user id's number, and a standard input that is no terminal as "-".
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

// The stream's default format drops trailing zeros: 85.50 is written 85.5 and 120.00 is written
// 120.
std::string priceText(float price) {
    std::ostringstream text;
    text << price;
    return text.str();
}

// The seat whose ticket the record is about: the one sold, or the one a cancellation undid.
const bus::Seat& ticketOf(const bus::SeatChange& change) {
    // The same change gives the same ticket to record and voidRecord, so a void repeats the fields
    // of the line it undoes.
    return change.kind == bus::SeatChange::sale ? change.after : change.before;
}

using Fields = JournalFields;

// The bus's last record that no later void of its id on this bus undoes. A last line without its
// line end is one only when this bus's file, as loaded, bears it out.
std::optional<Fields> lastRecordInForce(const std::string& content, const bus::CBus& bus) {
    const std::string_view busId = bus.getBusId();
    const BusFileWitness thisBus = [&](const Fields& record) {
        // For another bus's record the answer is unknown, which matches neither thing a cut last
        // line can need, so that line is left out.
        return record[busColumn] == busId ? seatEvidence(bus, record) : SeatEvidence::unknown;
    };
    std::vector<Fields> inForce;
    readJournalRecords(content, thisBus, [&](Fields& fields) {
        if (fields[busColumn] != busId) {
            return;
        }
        if (fields[operationColumn] == voiding) {
            // A void comes after its record, so dropping what was gathered so far is enough. After
            // sale A, sale B and a void of B, sale A is the last in force again.
            std::erase_if(inForce, [&](const Fields& earlier) {
                return earlier[idColumn] == fields[idColumn];
            });
            return;
        }
        inForce.push_back(std::move(fields));
    });
    if (inForce.empty()) {
        return std::nullopt;
    }
    return inForce.back();
}

// One record, ended as RFC 4180 ends them; no text field starts a spreadsheet formula.
std::string recordLine(const std::string& id, const std::string& window, const char* operation,
                       const Fields& ticket) {
    std::string line =
        csvTextField(id) + ',' + localTimestampNow() + ',' + csvTextField(window) + ',' + operation;
    for (std::size_t column = busColumn; column < journalColumnCount; ++column) {
        // ticket starts at the bus, not at the id: with the bus in column 4, the seat in column 5
        // is ticket[1].
        const std::string& field = ticket[column - busColumn];
        const bool number = column == seatColumn || column == priceColumn;
        line += ',' + (number ? csvField(field) : csvTextField(field));
    }
    return line + "\r\n";
}

// camion, asiento, tipo, precio and pasajero of the change's ticket.
Fields ticketFields(const bus::CBus& bus, const bus::SeatChange& change) {
    const bus::Seat& ticket = ticketOf(change);
    // Must follow the order of the journal's columns from the bus on, as recordLine picks fields
    // by position.
    return {bus.getBusId(), std::to_string(change.number), std::string(1, ticket.type),
            priceText(ticket.price), console::utf8FromCp1252(ticket.name)};
}

} // namespace

FileProblem CJournal::readAll(std::string& content) {
    const FileProblem problem = readRegularFileAt(AT_FDCWD, fileName, content);
    // A journal not yet made counts as an empty one: content stays as it came and no problem is
    // answered.
    if (problem.kind == FileProblem::systemError && problem.error == ENOENT) {
        return {};
    }
    return problem;
}

CJournal::CJournal()
    : window(windowName()), idPrefix(recordIdPrefix(std::time(nullptr), getpid())) {}

FileProblem CJournal::append(const std::string& line) {
    const int flags = O_WRONLY | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    // Opened without O_CREAT, so that a missing journal shows as ENOENT and is made below.
    CFileDescriptor file(open(fileName, flags));
    if (!file.isOpen() && errno == ENOENT) {
        // Created whole with its header, so no record can come before the header.
        std::string temporaryName;
        CFileDescriptor created = createTemporaryFor(fileName, temporaryName);
        if (!created.isOpen()) {
            return FileProblem::fromErrno(errno);
        }
        const bool written = writeAll(created.get(), std::string(header) + "\r\n") &&
                             fchmod(created.get(), modeFromUmask()) == 0 &&
                             fsync(created.get()) == 0;
        created.closeNow();
        // link fails with EEXIST where rename would replace, so a journal that another desk has
        // just made keeps its records. That one failure is passed over below, and the other desk's
        // file is opened.
        const bool placed = written && link(temporaryName.c_str(), fileName) == 0;
        // Kept before unlink, which may change errno.
        const int error = errno;
        unlink(temporaryName.c_str());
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
    // One write for the whole record, so records of several desks never interleave.
    if (!writeAll(file.get(), line) || fsync(file.get()) != 0) {
        return FileProblem::fromErrno(errno);
    }
    if (!file.closeNow()) {
        return FileProblem::fromErrno(errno);
    }
    return {};
}

FileProblem CJournal::record(const bus::CBus& bus, const bus::SeatChange& change, std::string& id) {
    // The number is used up even when the append fails, and the caller gets the id in either case.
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
    const std::optional<Fields> last = lastRecordInForce(content, bus);
    if (!last) {
        return {};
    }
    const Fields& record = *last;
    const int number = std::atoi(record[5].c_str());
    // atoi gives 0 for text that is no number. Without this check, a sale of a seat the bus does
    // not have would count as not in the file and be voided.
    if (number < 1 || number > bus.getCapacity()) {
        return {};
    }
    const bool soldAsRecorded = seatEvidence(bus, record) == SeatEvidence::holdsTicket;
    // A sale is in the file when the seat holds its ticket, a cancellation when it does not. If
    // the last record sells seat 12 and the bus has seat 12 free, the sale gets a void.
    const bool inTheFile = record[3] == sale ? soldAsRecorded : !soldAsRecorded;
    if (inTheFile) {
        return {};
    }
    // Taking the id and the fields from the record itself makes the next settle pass over both
    // lines.
    return append(recordLine(record[0], window, voiding, Fields(record.begin() + 4, record.end())));
}

} // namespace app
