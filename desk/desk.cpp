#include "desk/desk.h"

#include "bus/bus.h"
#include "bus_news.h"
#include "console/console.h"
#include "console/session.h"
#include "desk/screen_texts.h"
#include "main_menu.h"
#include "receipt_printer.h"
#include "receipt_printing.h"
#include "store/fleet.h"
#include "store/station_store.h"

#include <iostream>
#include <string>
#include <vector>

namespace desk {

using store::CFleet;
using store::CStationStore;
using store::FileProblem;
using store::FirstRun;
using store::reasonText;
using store::StartUp;

namespace {

constexpr int statusOk = 0;
constexpr int statusFailed = 1;

// Creates what is missing; buses already stored keep the sales they hold.
int firstRun(CFleet& fleet, CStationStore& store) {
    const std::string firstPlace = store.placeOf(fleet.bus(0));
    std::cout << "El archivo del camion " << firstPlace << " no se ha creado." << std::endl;
    const FirstRun made = store.makeStation(fleet.buses());
    if (made.firstProblem) {
        std::cout << std::endl
                  << "Error al crear el archivo: " << firstPlace << " ("
                  << reasonText(made.firstProblem) << ")";
        console::getch();
        return statusFailed;
    }
    for (const int index : made.created) {
        std::cout << std::endl << texts::createdNews << store.placeOf(fleet.bus(index));
    }
    if (!made.failed.empty()) {
        std::cout << std::endl;
    }
    for (const FileProblem& problem : made.failed) {
        reportSaveFailure(problem);
    }
    std::cout << std::endl << texts::firstRunEnd;
    console::getch();
    return made.failed.empty() ? statusOk : statusFailed;
}

int shutDown(CFleet& fleet, CStationStore& store) {
    console::clrscr();
    const std::vector<FileProblem> problems = store.shutDown(fleet.buses());
    for (const FileProblem& problem : problems) {
        reportSaveFailure(problem);
    }
    std::cout << texts::farewell;
    console::getch();
    return problems.empty() ? statusOk : statusFailed;
}

// refusal: the line for standard error, once the terminal is given back, when the desk must not
// serve.
int serve(CFleet& fleet, CStationStore& store, CReceiptPrinter* printer, std::string& refusal) {
    std::cout << '\n' << texts::startUpNews << '\n' << texts::startUpPrompt;
    console::getch();

    const StartUp startUp = store.startUp(fleet.buses());
    if (startUp.refusal) {
        refusal = *startUp.refusal;
        return statusFailed;
    }
    if (startUp.firstRun) {
        return firstRun(fleet, store);
    }
    // A bus that did not load whole is news the clerk must see before serving.
    for (std::size_t at = 0; at < startUp.news.size(); ++at) {
        const bus::CBus& bus = fleet.bus(startUp.newsBuses[at]);
        std::cout << std::endl;
        reportBusNews(store.placeOf(bus), bus, startUp.news[at]);
        console::getch();
    }

    runMainMenu(fleet, store, printer);
    // The last tickets reach CUPS, or the clerk hears they did not, before the desk closes.
    if (printer != nullptr) {
        printer->finish();
        tellPrintFailures(*printer);
    }
    return shutDown(fleet, store);
}

} // namespace

int runDesk(CStationStore& store, const std::optional<printer::PrinterSetting>& printer) {
    // Before the terminal is taken, so a refusal is a line on standard error.
    if (const std::optional<std::string> refusal = store.openDesk()) {
        std::cerr << *refusal << std::flush;
        return statusFailed;
    }
    console::CSession session;
    if (!session.isOpen()) {
        std::cerr << session.refusal() << std::endl;
        return statusFailed;
    }
    CFleet fleet;
    std::optional<CReceiptPrinter> receipts;
    if (printer) {
        receipts.emplace(*printer);
    }
    std::string refusal;
    const int status = serve(fleet, store, receipts ? &*receipts : nullptr, refusal);
    // The buses say goodbye on the normal screen, after the desk's screen is gone.
    session.close();
    if (!refusal.empty()) {
        std::cerr << refusal << std::endl;
    }
    return status;
}

} // namespace desk
