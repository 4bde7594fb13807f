#include "lifecycle.h"

#include "bus/bus.h"
#include "console/console.h"
#include "console/session.h"
#include "desk_messages.h"
#include "fleet.h"
#include "main_menu.h"
#include "storage.h"

#include <iostream>
#include <vector>

namespace {

constexpr int statusOk = 0;
constexpr int statusFailed = 1;

// Creates the files that are missing; files that exist keep the sales they hold.
int firstRun(CFleet& fleet, CBusStorage& storage) {
    CBus& firstBus = fleet.bus(0);
    std::cout << "El archivo del camion " << firstBus.getFileName() << " no se ha creado."
              << std::endl;
    if (!storage.save(firstBus)) {
        std::cout << std::endl << "Error al crear el archivo: " << firstBus.getFileName();
        console::getch();
        return statusFailed;
    }
    std::vector<const CBus*> created{&firstBus};
    std::vector<const CBus*> failed;
    for (int index = 1; index < CFleet::size(); ++index) {
        CBus& bus = fleet.bus(index);
        if (storage.exists(bus)) {
            continue;
        }
        (storage.save(bus) ? created : failed).push_back(&bus);
    }
    for (const CBus* bus : created) {
        std::cout << std::endl << "Se creo exitosamente el archivo:" << bus->getFileName();
    }
    if (!failed.empty()) {
        std::cout << std::endl;
    }
    for (const CBus* bus : failed) {
        reportSaveFailure(*bus);
    }
    std::cout << std::endl << "Pulse <enter> para continuar, y seleccione la corrida de nuevo";
    console::getch();
    return failed.empty() ? statusOk : statusFailed;
}

void reportIfDamaged(const CBus& bus, const LoadReport& report) {
    if (report.outcome == LoadOutcome::damaged) {
        std::cout << std::endl;
        reportDamagedFile(bus, report.copyName);
        console::getch();
    }
}

int shutDown(CFleet& fleet, CBusStorage& storage) {
    console::clrscr();
    bool allSaved = true;
    for (int index = 0; index < CFleet::size(); ++index) {
        CBus& bus = fleet.bus(index);
        if (!storage.save(bus)) {
            reportSaveFailure(bus);
            allSaved = false;
        }
    }
    std::cout << "si usted pago por esto le han visto la caraXD";
    console::getch();
    return allSaved ? statusOk : statusFailed;
}

int serve(CFleet& fleet, CBusStorage& storage) {
    std::cout << "\nObjects CBus were created sucessfull.\nPress <Enter> to continue...";
    console::getch();

    for (int index = 0; index < CFleet::size(); ++index) {
        storage.sweepTemporaryFiles(fleet.bus(index));
    }
    const LoadReport firstReport = storage.load(fleet.bus(0));
    if (firstReport.outcome == LoadOutcome::missing) {
        return firstRun(fleet, storage);
    }
    reportIfDamaged(fleet.bus(0), firstReport);
    for (int index = 1; index < CFleet::size(); ++index) {
        CBus& bus = fleet.bus(index);
        reportIfDamaged(bus, storage.load(bus));
    }

    runMainMenu(fleet, storage);
    return shutDown(fleet, storage);
}

} // namespace

int runDesk() {
    // Before any bus file is read or written, and before the terminal is taken.
    const CDeskLock lock;
    if (!lock.isHeld()) {
        std::cerr << (lock.heldByAnotherDesk() ? deskAlreadyOpenMessage(lock.holderPid())
                                               : lockUnavailableMessage())
                  << std::endl;
        return statusFailed;
    }
    console::CSession session;
    if (!session.isOpen()) {
        std::cerr << session.refusal() << std::endl;
        return statusFailed;
    }
    CBusStorage storage;
    CFleet fleet;
    const int status = serve(fleet, storage);
    // The buses say goodbye on the normal screen, after the desk's screen is gone.
    session.close();
    return status;
}
