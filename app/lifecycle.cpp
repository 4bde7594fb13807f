#include "lifecycle.h"

#include "app/desk_lock.h"
#include "app/desk_registry.h"
#include "app/folder_lock.h"
#include "app/new_day.h"
#include "app/screen_texts.h"
#include "app/storage.h"
#include "bus/bus.h"
#include "console/console.h"
#include "console/session.h"
#include "fleet.h"
#include "folder_messages.h"
#include "main_menu.h"

#include <iostream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace app {

namespace {

constexpr int statusOk = 0;
constexpr int statusFailed = 1;

// Creates the files that are missing; files that exist keep the sales they hold.
int firstRun(CFleet& fleet, CBusStorage& storage) {
    bus::CBus& firstBus = fleet.bus(0);
    std::cout << "El archivo del camion " << firstBus.getFileName() << " no se ha creado."
              << std::endl;
    bool createdFirst = false;
    if (const FileProblem problem = storage.create(firstBus, createdFirst)) {
        std::cout << std::endl
                  << "Error al crear el archivo: " << firstBus.getFileName() << " ("
                  << reasonText(problem) << ")";
        console::getch();
        return statusFailed;
    }
    // Another desk starting at the same time may create some files first; each is created once.
    std::vector<const bus::CBus*> created;
    if (createdFirst) {
        created.push_back(&firstBus);
    }
    std::vector<std::pair<const bus::CBus*, FileProblem>> failed;
    for (int index = 1; index < fleet.size(); ++index) {
        bus::CBus& bus = fleet.bus(index);
        if (storage.exists(bus)) {
            continue;
        }
        bool createdThis = false;
        if (const FileProblem problem = storage.create(bus, createdThis)) {
            failed.emplace_back(&bus, problem);
        } else if (createdThis) {
            created.push_back(&bus);
        }
    }
    for (const bus::CBus* bus : created) {
        std::cout << std::endl << texts::createdNews << bus->getFileName();
    }
    if (!failed.empty()) {
        std::cout << std::endl;
    }
    for (const auto& [bus, problem] : failed) {
        reportSaveFailure(*bus, problem);
    }
    std::cout << std::endl << texts::firstRunEnd;
    console::getch();
    return failed.empty() ? statusOk : statusFailed;
}

// A file that did not load whole is news the clerk must see before serving.
void reportLoad(const bus::CBus& bus, const LoadReport& report) {
    if (report.outcome == LoadOutcome::damaged) {
        std::cout << std::endl;
        reportDamagedFile(bus, report.copyName);
        console::getch();
    } else if (report.outcome == LoadOutcome::unusable) {
        std::cout << std::endl;
        reportUnusableFile(bus, report.problem);
        console::getch();
    }
}

int shutDown(CFleet& fleet, CBusStorage& storage, CFolderLock& folder) {
    console::clrscr();
    bool allSaved = true;
    {
        // Once for the five buses, and through the end asked for that may have brought the
        // desk here: only a holder stopped for good makes it give up.
        const CFolderHold lock(folder, CFolderHold::OnEnd::waitThrough);
        for (int index = 0; index < fleet.size(); ++index) {
            bus::CBus& bus = fleet.bus(index);
            if (const FileProblem problem = lock.isHeld() ? storage.rewrite(bus) : lock.problem()) {
                reportSaveFailure(bus, problem);
                allSaved = false;
            }
        }
    }
    std::cout << texts::farewell;
    console::getch();
    return allSaved ? statusOk : statusFailed;
}

int serve(CFleet& fleet, CBusStorage& storage, CFolderLock& folder) {
    std::cout << '\n' << texts::startUpNews << '\n' << texts::startUpPrompt;
    console::getch();

    std::vector<LoadReport> reports;
    bool firstBusMissing = false;
    {
        // One hold for the sweep and every load. Without it nothing is swept, as another desk's
        // save may be under way, and each file is still read whole, as saves are renames.
        const CFolderHold lock(folder);
        for (int index = 0; lock.isHeld() && index < fleet.size(); ++index) {
            storage.sweepTemporaryFiles(fleet.bus(index));
        }
        for (int index = 0; index < fleet.size(); ++index) {
            bus::CBus& bus = fleet.bus(index);
            const LoadReport report = lock.isHeld() ? storage.loadLocked(bus) : storage.load(bus);
            firstBusMissing = index == 0 && report.outcome == LoadOutcome::missing;
            if (firstBusMissing) {
                break;
            }
            reports.push_back(report);
        }
    }
    if (firstBusMissing) {
        return firstRun(fleet, storage);
    }
    for (int index = 0; index < fleet.size(); ++index) {
        reportLoad(fleet.bus(index), reports[static_cast<std::size_t>(index)]);
    }

    runMainMenu(fleet, storage);
    return shutDown(fleet, storage, folder);
}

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

} // namespace

int runDesk() {
    CFolderLock folder;
    if (folder.openProblem()) {
        std::cerr << folderLockFailedMessage(folder.openProblem()) << std::endl;
        return statusFailed;
    }
    // Before any bus file is read or written, and before the terminal is taken: under the
    // folder's lock, the new day a marker names is finished and the desk says it is open, so no
    // new day can start between the look for the marker and the desk's first read.
    std::optional<CFolderHold> startUp(std::in_place, folder);
    if (!startUp->isHeld()) {
        std::cerr << folderLockFailedMessage(startUp->problem()) << std::endl;
        return statusFailed;
    }
    if (!finishInterruptedNewDay(folder, std::cerr)) {
        return statusFailed;
    }
    const CDeskLock lock;
    if (!lock.isHeld()) {
        std::cerr << lockRefusal(lock) << std::endl;
        return statusFailed;
    }
    const CDeskRegistration registration;
    startUp.reset();
    console::CSession session;
    if (!session.isOpen()) {
        std::cerr << session.refusal() << std::endl;
        return statusFailed;
    }
    CBusStorage storage(folder);
    CFleet fleet;
    const int status = serve(fleet, storage, folder);
    // The buses say goodbye on the normal screen, after the desk's screen is gone.
    session.close();
    return status;
}

} // namespace app
