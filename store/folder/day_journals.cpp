/*
 * Finds the journals that may hold a day's records and feeds them to a reader from the newest to
 * the oldest. closeJournalsOf() lists the archive, keeps the folders named for the day and its
 * neighbours, sorts them and opens each one's journal, then the current folder's.
 * readCloseJournals() walks that list in reverse, giving each journal a witness that looks up bus
 * files in the journal's own folder. Each CloseJournal owns the descriptors this needs, so the
 * list must outlive the reading.
 */
#include "day_journals.h"

#include "backward_journal.h"
#include "bus/bus.h"
#include "file_descriptor.h"
#include "folder_io.h"
#include "folder_names.h"
#include "journal.h"
#include "regular_file.h"
#include "store/route_table.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <sstream>
#include <sys/stat.h>
#include <tuple>

namespace store {

namespace {

// A bus file is about a kilobyte; what is far larger is not one, and is not read into memory.
constexpr std::size_t mostBusFileBytes = 1 << 20;

// Tells an entry that does not exist, which the callers pass over, from every other failure, which
// they hand on.
bool isAbsence(const FileProblem& problem) {
    return problem.kind == FileProblem::systemError && problem.error == ENOENT;
}

// What the record's bus file in folder says of its ticket; a file that is not there, cannot be
// read or does not load whole says nothing.
SeatEvidence evidenceInFolder(int folder, const JournalRecord& record) {
    // The bus file is loaded into a bus built from its route, so a record whose bus is in no route
    // cannot be looked up.
    const std::span<const Route> table = routes();
    const auto route = std::find_if(table.begin(), table.end(),
                                    [&](const Route& r) { return record.bus == r.busId; });
    if (route == table.end()) {
        return SeatEvidence::unknown;
    }
    bus::CBus bus(route->busId.c_str(), route->destination.c_str(), route->capacity,
                  bus::CBus::Announce::silently);
    std::string content;
    // A problem here, absence included, is not passed on: it only leaves the ticket without
    // evidence.
    if (readRegularFileAt(folder, bus.getFileName(), content, mostBusFileBytes)) {
        return SeatEvidence::unknown;
    }
    std::istringstream in(content);
    if (!bus.load(in)) {
        return SeatEvidence::unknown;
    }
    return seatEvidence(bus, record);
}

// Opens the journal of an archived day's folder, or of the current folder when none is open, if
// it has one, and adds it to journals.
FileProblem addJournal(CFileDescriptor dayFolder, const std::string& folderName,
                       std::vector<CloseJournal>& journals) {
    const std::string name =
        folderName.empty() ? CJournal::fileName : folderName + '/' + CJournal::fileName;
    const int folder = dayFolder.isOpen() ? dayFolder.get() : AT_FDCWD;
    struct stat status {};
    FileProblem problem;
    CFileDescriptor file = openRegularFileAt(folder, CJournal::fileName, status, problem);
    if (problem) {
        // Without a journal the folder adds nothing and the close goes on; the path put on other
        // problems is relative to the current folder, not to dayFolder.
        return isAbsence(problem) ? FileProblem{} : concerning(problem, name);
    }
    // The size from the opening fixes where the backward reading begins. dayFolder moves in too,
    // as busFileWitness() needs it open after this function returns.
    journals.push_back({name, std::move(file), status.st_size, std::move(dayFolder)});
    return {};
}

std::string dayText(std::chrono::sys_days day) {
    const std::chrono::year_month_day date(day);
    char text[16] = {};
    std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()));
    return text;
}

// The day before, the day and the day after, "AAAA-MM-DD" each.
std::vector<std::string> daysAround(std::string_view day) {
    // The text must have the shape "AAAA-MM-DD": stoi throws on a part that does not begin with a
    // number. Going through sys_days carries over the ends of months and years, so "2026-03-01"
    // gives "2026-02-28", "2026-03-01" and "2026-03-02".
    const std::chrono::year_month_day date{
        std::chrono::year{std::stoi(std::string(day.substr(0, 4)))},
        std::chrono::month(static_cast<unsigned>(std::stoi(std::string(day.substr(5, 2))))),
        std::chrono::day(static_cast<unsigned>(std::stoi(std::string(day.substr(8, 2)))))};
    const std::chrono::sys_days middle(date);
    return {dayText(middle - std::chrono::days(1)), dayText(middle),
            dayText(middle + std::chrono::days(1))};
}

// The number of a day's archive: 0 for "AAAA-MM-DD", n for "AAAA-MM-DD.n"; none for any other
// name.
std::optional<unsigned long> archiveNumber(std::string_view name, std::string_view day) {
    if (!name.starts_with(day)) {
        return std::nullopt;
    }
    const std::string_view suffix = name.substr(day.size());
    if (suffix.empty()) {
        return 0;
    }
    // For the day "2026-12-22", "2026-12-22.1" gives 1, while "2026-12-22.0", "2026-12-22.01" and
    // "2026-12-22-1" give none. Nine digits at most keep the number within an unsigned long of 32
    // bits, so stoul cannot throw.
    const std::string_view digits = suffix.substr(1);
    if (suffix.front() != '.' || digits.empty() || digits.size() > 9 || digits.front() == '0' ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    return std::stoul(std::string(digits));
}

// Sorts by day and then by number as a number, so ".10" comes after ".9"; sorting the names as
// text would put it before.
struct Archive {
    std::size_t day;      // in days' order
    unsigned long number; // 0 for the day's first archive
    std::string name;

    bool operator<(const Archive& other) const {
        return std::tie(day, number) < std::tie(other.day, other.number);
    }
};

// The names of the archives of the days, in the order they were made.
FileProblem archiveNames(int archive, const std::vector<std::string>& days,
                         std::vector<std::string>& names) {
    std::vector<std::string> listed;
    // Everything is listed first and matched below, as the place in days is needed for the sort as
    // well as the match.
    if (const FileProblem problem = namesIn(
            archive, [](std::string_view) { return true; }, listed)) {
        return problem;
    }
    std::vector<Archive> found;
    for (const std::string& name : listed) {
        for (std::size_t day = 0; day < days.size(); ++day) {
            if (const std::optional<unsigned long> number = archiveNumber(name, days[day])) {
                found.push_back({day, *number, name});
            }
        }
    }
    std::sort(found.begin(), found.end());
    for (Archive& archiveFound : found) {
        names.push_back(std::move(archiveFound.name));
    }
    return {};
}

} // namespace

FileProblem closeJournalsOf(std::string_view day, std::vector<CloseJournal>& journals) {
    FileProblem archiveProblem;
    const CFileDescriptor archive = openFolderAt(AT_FDCWD, archiveFolder, archiveProblem);
    // An absent archive leaves the descriptor closed, so the block below is skipped and only the
    // current folder's journal is looked for.
    if (archiveProblem && !isAbsence(archiveProblem)) {
        return concerning(archiveProblem, archiveFolder);
    }
    if (archive.isOpen()) {
        std::vector<std::string> names;
        if (const FileProblem problem = archiveNames(archive.get(), daysAround(day), names)) {
            return concerning(problem, archiveFolder);
        }
        for (const std::string& name : names) {
            const std::string folderName = std::string(archiveFolder) + '/' + name;
            FileProblem folderProblem;
            // Opened relative to the archive's descriptor, so a rename of the archive meanwhile
            // cannot lead to another folder. A listed name that has gone by now stops the close,
            // unlike an absent journal inside it.
            CFileDescriptor folder = openFolderAt(archive.get(), name.c_str(), folderProblem);
            if (folderProblem) {
                return concerning(folderProblem, folderName);
            }
            if (FileProblem problem = addJournal(std::move(folder), folderName, journals)) {
                return problem;
            }
        }
    }
    // Added last because it is the newest: readCloseJournals() relies on this order. The closed
    // descriptor and empty name stand for the current folder.
    return addJournal(CFileDescriptor(), "", journals);
}

FileProblem readCloseJournals(const std::vector<CloseJournal>& journals, CDayRecordReader& reader) {
    // The reader is told how many journals to expect before the first record reaches it.
    reader.startDay(journals.size());
    for (auto journal = journals.rbegin(); journal != journals.rend(); ++journal) {
        if (const FileProblem problem =
                readJournalBackwards(journal->name, journal->file.get(), journal->size,
                                     journal->busFileWitness(), reader)) {
            return concerning(problem, journal->name);
        }
    }
    return {};
}

BusFileWitness CloseJournal::busFileWitness() const {
    const int folder = dayFolder.isOpen() ? dayFolder.get() : AT_FDCWD;
    // The lambda holds the bare descriptor number and does not own it, so it may be called only
    // while dayFolder is open.
    return [folder](const JournalRecord& record) { return evidenceInFolder(folder, record); };
}

} // namespace store
