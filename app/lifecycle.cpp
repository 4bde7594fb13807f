#include "lifecycle.h"

#include "app/desk_lock.h"
#include "app/desk_registry.h"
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
    for (int index = 1; index < CFleet::size(); ++index) {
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

int shutDown(CFleet& fleet, CBusStorage& storage) {
    console::clrscr();
    bool allSaved = true;
    for (int index = 0; index < CFleet::size(); ++index) {
        bus::CBus& bus = fleet.bus(index);
        if (const FileProblem problem = storage.rewrite(bus)) {
            reportSaveFailure(bus, problem);
            allSaved = false;
        }
    }
    std::cout << texts::farewell;
    console::getch();
    return allSaved ? statusOk : statusFailed;
}

int serve(CFleet& fleet, CBusStorage& storage) {
    std::cout << '\n' << texts::startUpNews << '\n' << texts::startUpPrompt;
    console::getch();

    for (int index = 0; index < CFleet::size(); ++index) {
        storage.sweepTemporaryFiles(fleet.bus(index));
    }
    const LoadReport firstReport = storage.loadLocked(fleet.bus(0));
    if (firstReport.outcome == LoadOutcome::missing) {
        return firstRun(fleet, storage);
    }
    reportLoad(fleet.bus(0), firstReport);
    for (int index = 1; index < CFleet::size(); ++index) {
        bus::CBus& bus = fleet.bus(index);
        reportLoad(bus, storage.loadLocked(bus));
    }

    runMainMenu(fleet, storage);
    return shutDown(fleet, storage);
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
    // Before any bus file is read or written, and before the terminal is taken.
    if (!finishInterruptedNewDay(std::cerr)) {
        return statusFailed;
    }
    const CDeskLock lock;
    if (!lock.isHeld()) {
        std::cerr << lockRefusal(lock) << std::endl;
        return statusFailed;
    }
    console::CSession session;
    if (!session.isOpen()) {
        std::cerr << session.refusal() << std::endl;
        return statusFailed;
    }
    const CDeskRegistration registration;
    CBusStorage storage;
    CFleet fleet;
    const int status = serve(fleet, storage);
    // The buses say goodbye on the normal screen, after the desk's screen is gone.
    session.close();
    return status;
}

} // namespace app
