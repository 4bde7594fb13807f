#include "folder_store.h"

#include "bus/bus.h"
#include "day_journals.h"
#include "desk_lock.h"
#include "desk_registry.h"
#include "folder_lock.h"
#include "folder_messages.h"
#include "folder_names.h"
#include "folder_watch.h"
#include "journal.h"
#include "new_day.h"
#include "storage.h"
#include "store/route_table.h"

#include <cerrno>
#include <fcntl.h>
#include <sstream>
#include <sys/stat.h>
#include <vector>

namespace store {

namespace {

std::string lockRefusal(const CDeskLock& lock) {
    switch (lock.state()) {
    case CDeskLock::State::notRegularFile:
        return lockNotRegularMessage();
    case CDeskLock::State::cannotLock:
        return lockFailedMessage(lock.problem());
    case CDeskLock::State::cannotOpen:
    case CDeskLock::State::held:
        break;
    }
    return lockUnavailableMessage(lock.problem());
}

// The news of a load, when the file did not load whole.
std::optional<BusNews> newsOf(const LoadReport& report) {
    if (report.outcome == LoadOutcome::damaged) {
        return BusNews{BusNews::damaged, report.copyName, {}};
    }
    if (report.outcome == LoadOutcome::unusable) {
        return BusNews{BusNews::unusable, {}, report.problem};
    }
    return std::nullopt;
}

} // namespace

CFolderStore::CFolderStore() = default;

CFolderStore::~CFolderStore() {
    watch.reset();
    storage.reset();
    registration.reset();
    deskLock.reset();
    folder.reset();
}

std::optional<std::string> CFolderStore::openDesk() {
    folder = std::make_unique<CFolderLock>();
    if (folder->openProblem()) {
        return folderLockFailedMessage(folder->openProblem()) + '\n';
    }
    // Before any bus file is read or written: under the folder's lock, the new day a marker names
    // is finished and the desk says it is open, so no new day can start between the look for the
    // marker and the desk's first read.
    const CFolderHold startUpHold(*folder);
    if (!startUpHold.isHeld()) {
        return folderLockFailedMessage(startUpHold.problem()) + '\n';
    }
    std::ostringstream unfinished;
    if (!finishInterruptedNewDay(*folder, unfinished)) {
        return unfinished.str();
    }
    deskLock = std::make_unique<CDeskLock>();
    if (!deskLock->isHeld()) {
        return lockRefusal(*deskLock) + '\n';
    }
    registration = std::make_unique<CDeskRegistration>();
    storage = std::make_unique<CBusStorage>(*folder);
    watch = std::make_unique<CFolderWatch>();
    return std::nullopt;
}

StartUp CFolderStore::startUp(std::span<bus::CBus* const> buses) {
    StartUp startUp;
    // One hold for the sweep and every load. Without it nothing is swept, as another desk's save
    // may be under way, and each file is still read whole, as saves are renames.
    const CFolderHold lock(*folder);
    for (std::size_t index = 0; lock.isHeld() && index < buses.size(); ++index) {
        storage->sweepTemporaryFiles(*buses[index]);
    }
    // A seat count the route table changed: an empty bus simply takes the new one, but sales are
    // never cut to fit it. Fewer seats with sales are what a file cut short looks like too, so
    // they load as a damaged file does, every sale kept and the seats after them held.
    std::vector<bus::CBus*> reseated;
    for (bus::CBus* bus : buses) {
        const std::optional<OtherCapacity> other = storage->otherCapacityOf(*bus);
        if (!other) {
            continue;
        }
        if (!other->anyTaken) {
            reseated.push_back(bus);
        } else if (other->seats > bus->getCapacity()) {
            startUp.refusal = capacityChangedMessage(bus->getBusId(), bus->getFileName(),
                                                     other->seats, bus->getCapacity());
            return startUp;
        }
    }
    for (std::size_t index = 0; lock.isHeld() && index < reseated.size(); ++index) {
        static_cast<void>(storage->save(*reseated[index]));
    }
    std::vector<bus::CBus*> loaded;
    for (std::size_t index = 0; index < buses.size(); ++index) {
        bus::CBus& bus = *buses[index];
        const LoadReport report = storage->load(bus);
        if (index == 0 && report.outcome == LoadOutcome::missing) {
            startUp.firstRun = true;
            return startUp;
        }
        if (report.outcome == LoadOutcome::loaded) {
            loaded.push_back(&bus);
        }
        if (std::optional<BusNews> news = newsOf(report)) {
            startUp.news.push_back(std::move(*news));
            startUp.newsBuses.push_back(static_cast<int>(index));
        }
    }
    // Settling writes only to the journal, so every bus is settled from one reading of it.
    if (lock.isHeld()) {
        storage->settle(loaded);
    }
    return startUp;
}

FirstRun CFolderStore::makeStation(std::span<bus::CBus* const> buses) {
    FirstRun made;
    for (std::size_t index = 0; index < buses.size(); ++index) {
        const bus::CBus& bus = *buses[index];
        // Another desk starting at the same time may create some files first; each is created
        // once.
        if (index > 0 && storage->exists(bus)) {
            continue;
        }
        bool created = false;
        if (const FileProblem problem = storage->create(bus, created)) {
            if (index == 0) {
                made.firstProblem = concerning(problem, bus.getFileName());
                return made;
            }
            made.failed.push_back(concerning(problem, bus.getFileName()));
        } else if (created) {
            made.created.push_back(static_cast<int>(index));
        }
    }
    return made;
}

std::string CFolderStore::placeOf(const bus::CBus& bus) const {
    return bus.getFileName();
}

Refresh CFolderStore::refresh(bus::CBus& bus) {
    const std::optional<LoadReport> report = storage->refresh(bus);
    if (!report) {
        return {};
    }
    return {true, newsOf(*report)};
}

bool CFolderStore::takesChanges(const bus::CBus& bus) const {
    return storage->canSave(bus);
}

ChangeStart CFolderStore::startChange(bus::CBus& bus, bus::SeatChange::Kind kind) {
    // Without the lock the file and the journal may be read either side of another desk's change.
    const CFolderHold lock(*folder);
    ChangeStart start{refresh(bus).news, {}};
    // A sale names no ticket, so the journal's older sales are read back only for a cancellation.
    if (kind == bus::SeatChange::cancellation && storage->salesInForce(bus, start.sales)) {
        start.sales.clear();
    }
    return start;
}

CommitResult CFolderStore::commit(bus::CBus& bus, const bus::SeatChange& change) {
    return storage->commit(bus, change);
}

std::vector<FileProblem> CFolderStore::shutDown(std::span<bus::CBus* const> buses) {
    std::vector<FileProblem> problems;
    // Once for every bus, and through the end asked for that may have brought the desk here:
    // only a holder stopped for good makes it give up.
    const CFolderHold lock(*folder, CFolderHold::OnEnd::waitThrough);
    for (bus::CBus* bus : buses) {
        if (const FileProblem problem =
                lock.isHeld() ? storage->reloadAndSave(*bus) : lock.problem()) {
            problems.push_back(concerning(problem, bus->getFileName()));
        }
    }
    return problems;
}

int CFolderStore::changesDescriptor() const {
    return watch->descriptor();
}

bool CFolderStore::takeChanges(const bus::CBus& shown) {
    return watch->takeChanges(shown.getFileName());
}

std::vector<OpenDesk> CFolderStore::openDesks() const {
    return store::openDesks();
}

std::optional<std::string> CFolderStore::stationAbsence() const {
    // Anything by a bus file's name, even a link or a folder, makes the folder a station's: what
    // stands there is the office command's own to judge.
    for (const Route& route : routes()) {
        struct stat status {};
        if (fstatat(AT_FDCWD, busFileName(route).c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 ||
            errno != ENOENT) {
            return std::nullopt;
        }
    }
    const std::span<const Route> table = routes();
    if (table.size() == 1) {
        return "no tiene archivo de camion (" + busFileName(table.front()) + ")";
    }
    return "no tiene archivos de camion (" + busFileName(table.front()) + " a " +
           busFileName(table.back()) + ")";
}

FileProblem CFolderStore::readRecordsOfDay(std::string_view day, CDayRecordReader& reader) {
    std::vector<CloseJournal> journals;
    if (const FileProblem problem = closeJournalsOf(day, journals)) {
        return problem;
    }
    return readCloseJournals(journals, reader);
}

NewDayReport CFolderStore::startNewDay() {
    return makeNewDay();
}

std::unique_ptr<CStationStore> openFolderStore() {
    return std::make_unique<CFolderStore>();
}

} // namespace store
