/*
 * Reads a whole station folder into memory and writes such a copy out to another folder. Both
 * directions first enter the folder and hold its lock, since every later step uses names relative
 * to the working directory. Reading loads the bus files before the journal, because the loaded
 * seats are the evidence for which journal records still count; writing saves every bus, then the
 * remaining records, then syncs. Each step answers an empty optional to go on or a Spanish refusal
 * text that ends the work, and the copy may by then be partly filled.
 */
#include "store/station_copy.h"

#include "desk_registry.h"
#include "encoding/printable.h"
#include "file_descriptor.h"
#include "file_lock.h"
#include "folder_io.h"
#include "folder_lock.h"
#include "folder_names.h"
#include "journal_records.h"
#include "regular_file.h"
#include "store/route_table.h"

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <set>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace store {

namespace {

// Far more than any bus file a desk writes, as the close reads them.
constexpr std::size_t mostBusFileBytes = 1 << 20;

std::string quoted(const std::string& folder) {
    return '"' + encoding::printableAscii(folder) + '"';
}

// The process works in the folder while it lives, and where it was before once it ends; the
// folder is entered through a descriptor opened without following a link.
class CFolderEntered {
public:
    // The starting folder is opened before the move, as "." would mean the new folder afterwards.
    // The target's descriptor closes when the constructor ends; the working directory stays there
    // without it.
    CFolderEntered(const std::string& folder, FileProblem& problem)
        : before(open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
        const CFileDescriptor target = openFolderAt(AT_FDCWD, folder.c_str(), problem);
        if (!problem && (!before.isOpen() || fchdir(target.get()) != 0)) {
            problem = FileProblem::fromErrno(errno);
        }
        // Stays false when the move failed, so the destructor doesn't change folder for a process
        // that never left.
        entered = !problem;
    }
    ~CFolderEntered() {
        if (entered) {
            // Back where the command started; nothing after this opens a relative name.
            [[maybe_unused]] const int back = fchdir(before.get());
        }
    }
    CFolderEntered(const CFolderEntered&) = delete;
    CFolderEntered& operator=(const CFolderEntered&) = delete;

private:
    CFileDescriptor before;
    bool entered = false;
};

std::string enterRefusal(const std::string& folder, const FileProblem& problem) {
    return "no se pudo entrar en la carpeta " + quoted(folder) + " (" + reasonText(problem) + ")";
}

// A busy lock asks for another try; any other outcome is reported with its system reason.
std::string holdRefusal(const std::string& folder, const CFolderHold& hold) {
    if (hold.outcome() == CFolderHold::Outcome::busy) {
        return "otra taquilla ocupa la carpeta " + quoted(folder) + "; intente de nuevo";
    }
    return "no se pudo tomar el candado de la carpeta " + quoted(folder) + " (" +
           reasonText(hold.problem()) + ")";
}

// The process in the folder with the folder's lock held, while it lives; refusal() says why not.
class CFolderHeld {
public:
    // When entering fails the lock is not attempted, since the process still stands in the folder
    // it started from.
    explicit CFolderHeld(const std::string& folder) : entered(folder, problem) {
        if (problem) {
            why = enterRefusal(folder, problem);
            return;
        }
        hold.emplace(folderLock);
        if (!hold->isHeld()) {
            why = holdRefusal(folder, *hold);
        }
    }
    CFolderHeld(const CFolderHeld&) = delete;
    CFolderHeld& operator=(const CFolderHeld&) = delete;

    // Empty means the folder is entered and locked; callers look here before touching any file.
    [[nodiscard]] const std::optional<std::string>& refusal() const { return why; }
    [[nodiscard]] const CFolderLock& lock() const { return folderLock; }

private:
    // The member order matters. The problem must exist before entering fills it in, and
    // destruction runs backwards: the hold ends first, then its lock, and only then does the
    // process go back to where it was.
    FileProblem problem;
    CFolderEntered entered;
    CFolderLock folderLock;
    std::optional<CFolderHold> hold;
    std::optional<std::string> why;
};

// The answer points into copy.buses, which keeps ownership; an id that matches no bus gives null.
bus::CBus* busNamed(StationCopy& copy, const std::string& busId) {
    for (const std::unique_ptr<bus::CBus>& bus : copy.buses) {
        if (busId == bus->getBusId()) {
            return bus.get();
        }
    }
    return nullptr;
}

// The bus's file, read whole as a desk loads it; a missing one leaves every seat free.
std::optional<std::string> readBus(bus::CBus& bus, bool& read) {
    // Three endings: a text refuses, an empty answer with read true means loaded, and an empty
    // answer with read false means there was no file. Only the second makes the bus usable as
    // evidence against the journal.
    const std::string name = bus.getFileName();
    std::string bytes;
    read = false;
    if (const FileProblem problem =
            readRegularFileAt(AT_FDCWD, name.c_str(), bytes, mostBusFileBytes)) {
        if (problem.kind == FileProblem::systemError && problem.error == ENOENT) {
            return std::nullopt;
        }
        return "no se pudo leer " + describedProblem(concerning(problem, name));
    }
    std::istringstream in(bytes);
    if (!bus.load(in)) {
        return "el archivo " + name +
               " esta danado; una taquilla abierta en la carpeta lo repara, y luego se importa";
    }
    read = true;
    return std::nullopt;
}

// The records no void follows, in their order.
std::vector<JournalRecord> inForce(std::vector<JournalRecord>& records) {
    // Walking from the newest record back means a void is met before the record it cancels. With
    // sale 7, void 7, sale 8 on one bus, the walk keeps 8, notes 7 as voided and drops sale 7,
    // leaving just sale 8. A record that comes after a void of the same id is kept.
    std::set<std::pair<std::string, std::string>> voided;
    std::vector<JournalRecord> kept;
    for (auto record = records.rbegin(); record != records.rend(); ++record) {
        if (record->operation == JournalOperation::voiding) {
            voided.emplace(record->bus, record->id);
        } else if (!voided.contains({record->bus, record->id})) {
            // Moved out, so the caller's vector is spent afterwards.
            kept.push_back(std::move(*record));
        }
    }
    return {kept.rbegin(), kept.rend()};
}

// As a desk starting voids them: each last record in force of a bus read whole whose change its
// file lacks, the last first.
void dropRecordsMissingFrom(const bus::CBus& bus, std::vector<JournalRecord>& records) {
    for (;;) {
        // Each round looks at the newest remaining record of this bus, skipping those of other
        // buses, and stops at the first one the file agrees with. If seat 5 was sold and then
        // cancelled but the file still holds the ticket, the cancellation is dropped, and the next
        // round finds the sale borne out and ends.
        auto last = records.rbegin();
        while (last != records.rend() && last->bus != bus.getBusId()) {
            ++last;
        }
        if (last == records.rend()) {
            return;
        }
        const std::optional<int> number = seatNumberOf(*last);
        // A record without a seat from 1 to the bus's capacity can't be checked against the file,
        // so it and all earlier ones stay.
        if (!number || *number < 1 || *number > bus.getCapacity()) {
            return;
        }
        const bool soldAsRecorded = seatEvidence(bus, *last) == SeatEvidence::holdsTicket;
        // A sale is borne out by its ticket in the seat, and any other record by the ticket's
        // absence. This relies on voids having been filtered out already.
        if (last->operation == JournalOperation::sale ? soldAsRecorded : !soldAsRecorded) {
            return;
        }
        // A reverse iterator's base is one place past its element, so the step forward makes
        // base() point at the record itself.
        records.erase(std::next(last).base());
    }
}

std::optional<std::string> readJournal(StationCopy& copy, const std::set<std::string>& readWhole) {
    std::string text;
    if (const FileProblem problem = readRegularFileAt(AT_FDCWD, journalFile, text)) {
        // No journal is not a failure: the copy simply has no records.
        if (problem.kind == FileProblem::systemError && problem.error == ENOENT) {
            return std::nullopt;
        }
        return "no se pudo leer " + describedProblem(concerning(problem, journalFile));
    }
    copy.files.emplace_back(journalFile);
    std::vector<JournalRecord> records;
    const int skipped = readJournalRecords(
        text,
        [&](const JournalRecord& record) {
            const bus::CBus* bus = busNamed(copy, record.bus);
            // A bus that is not in the copy, or whose file was missing, proves nothing about a
            // record, so the evidence is unknown rather than a free seat.
            return bus != nullptr && readWhole.contains(record.bus) ? seatEvidence(*bus, record)
                                                                    : SeatEvidence::unknown;
        },
        [&](JournalRecord& record) { records.push_back(std::move(record)); });
    // One unreadable line refuses the whole folder, before any record reaches the copy.
    if (skipped > 0) {
        return std::string(journalFile) + " tiene " + std::to_string(skipped) +
               (skipped == 1 ? " linea que no es un registro" : " lineas que no son registros");
    }
    copy.records = inForce(records);
    for (const std::unique_ptr<bus::CBus>& bus : copy.buses) {
        if (readWhole.contains(bus->getBusId())) {
            dropRecordsMissingFrom(*bus, copy.records);
        }
    }
    return std::nullopt;
}

bool isEntry(std::string_view name) {
    return name != "." && name != "..";
}

} // namespace

StationCopy::StationCopy() {
    // One bus per route, in the table's order, which reading and writing both follow.
    for (const Route& route : routes()) {
        buses.push_back(std::make_unique<bus::CBus>(route.busId.c_str(), route.destination.c_str(),
                                                    route.capacity, bus::CBus::Announce::silently));
    }
}

std::optional<std::string> readStationFolder(const std::string& folder, StationCopy& copy) {
    // No desk changes a file meanwhile, so the journal and the bus files agree.
    const CFolderHeld held(folder);
    if (held.refusal()) {
        return held.refusal();
    }
    // A desk open in the folder would go on selling there, past the copy: the station moves with
    // every desk closed, and none opens meanwhile.
    const CFileLock deskLock(deskLockFile, CFileLock::Mode::exclusive);
    if (desksOpen(deskLock)) {
        return "hay taquillas abiertas en la carpeta " + quoted(folder);
    }
    struct stat entry {};
    // Links are not followed, so even a dangling link by this name counts as the marker.
    if (fstatat(AT_FDCWD, newDayMarker, &entry, AT_SYMLINK_NOFOLLOW) == 0) {
        return "la carpeta " + quoted(folder) +
               " tiene un nuevo dia a medias; una taquilla abierta en ella lo termina";
    }
    std::set<std::string> readWhole;
    for (const std::unique_ptr<bus::CBus>& bus : copy.buses) {
        bool read = false;
        if (std::optional<std::string> refusal = readBus(*bus, read)) {
            return refusal;
        }
        if (read) {
            readWhole.emplace(bus->getBusId());
            copy.files.emplace_back(bus->getFileName());
        }
    }
    // One bus file is enough; buses whose files are missing go into the copy with their seats
    // free.
    if (readWhole.empty()) {
        return "la carpeta " + quoted(folder) + " no tiene archivos de camion (" +
               busFileName(routes().front()) + " a " + busFileName(routes().back()) + ")";
    }
    return readJournal(copy, readWhole);
}

std::optional<std::string> writeStationFolder(const std::string& folder, StationCopy& copy) {
    // The folder may be given relative to where the command started, so it is made, and its parent
    // opened, before CFolderHeld changes the working directory.
    const bool made = mkdir(folder.c_str(), 0777) == 0;
    if (!made && errno != EEXIST) {
        return "no se pudo crear la carpeta " + quoted(folder) + " (" +
               reasonText(FileProblem::fromErrno(errno)) + ")";
    }
    // A folder made anew lasts only once the folder it stands in is synced too.
    CFileDescriptor above;
    FileProblem aboveProblem;
    if (made) {
        std::filesystem::path path(folder);
        // A trailing slash leaves an empty last part, which is removed first: "a/b/" becomes
        // "a/b", whose parent is "a". A plain "b" has an empty parent and so opens ".".
        if (!path.has_filename()) {
            path = path.parent_path();
        }
        const std::string parent = path.parent_path().string();
        above = CFileDescriptor(
            open(parent.empty() ? "." : parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        // Means something only when the open failed, and is looked at only then.
        aboveProblem = FileProblem::fromErrno(errno);
    }
    const CFolderHeld held(folder);
    if (held.refusal()) {
        return held.refusal();
    }
    std::vector<std::string> present;
    if (const FileProblem listed = namesIn(AT_FDCWD, isEntry, present)) {
        return "no se pudo leer la carpeta " + quoted(folder) + " (" + reasonText(listed) + ")";
    }
    // Hidden files count as well. The look is taken under the folder's lock, and nothing has been
    // written yet if it refuses.
    if (!present.empty()) {
        return "la carpeta " + quoted(folder) +
               " no esta vacia; la copia se escribe en una carpeta nueva o vacia";
    }
    const auto write = [&](const std::string& name, const std::string& text) {
        if (const FileProblem failed = replaceWhole(name, text)) {
            return std::optional<std::string>("no se pudo escribir " +
                                              describedProblem(concerning(failed, name)));
        }
        // Listed only once written, so after a refusal the list does not name the file that
        // failed.
        copy.files.push_back(name);
        return std::optional<std::string>();
    };
    // Every bus gets a file, even one that had none in the folder read.
    for (const std::unique_ptr<bus::CBus>& bus : copy.buses) {
        std::ostringstream text;
        bus->save(text);
        if (std::optional<std::string> refusal = write(bus->getFileName(), text.str())) {
            return refusal;
        }
    }
    // Coming after the bus files, a stop in between leaves seats without a journal rather than
    // records whose changes no bus file holds. Without records no journal is made.
    if (!copy.records.empty()) {
        std::string journal = std::string(journalHeader) + "\r\n";
        for (const JournalRecord& record : copy.records) {
            journal += journalLine(record);
        }
        if (std::optional<std::string> refusal = write(journalFile, journal)) {
            return refusal;
        }
    }
    FileProblem synced = held.lock().sync();
    // The folder's own entries are synced first, then its name in the parent. A folder that
    // already existed needs just the first. A failure here refuses but leaves the written files in
    // place.
    if (!synced && made) {
        synced = above.isOpen() ? syncDescriptor(above.get()) : aboveProblem;
    }
    if (synced) {
        return "no se pudo guardar la carpeta " + quoted(folder) + " (" + reasonText(synced) + ")";
    }
    return std::nullopt;
}

} // namespace store
