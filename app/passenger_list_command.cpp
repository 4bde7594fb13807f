/*
 * Lists a bus's sold seats as text or as a print job. An empty bus is built from the route, filled
 * by the store, and its seats are turned into the rows that both forms share. Messages go to err,
 * so out carries nothing but the list.
 */
#include "bus/bus.h"
#include "bus/ticket_type.h"
#include "encoding/cp1252.h"
#include "encoding/printable.h"
#include "printer/passenger_list.h"
#include "printer/print_queue.h"
#include "printing_commands.h"

#include <array>
#include <ostream>
#include <string>

namespace app {

using printer::PassengerList;

namespace {

// Only seats marked sold make a row, so free and held ones are left out, and a bus without sales
// gives a list without rows. Bus text is turned from CP1252 into UTF-8 on the way.
PassengerList passengersOf(const bus::CBus& bus) {
    PassengerList list{printer::stationName(),
                       bus.getBusId(),
                       encoding::utf8FromCp1252(bus.getDestination()),
                       bus.getDeparture(),
                       {}};
    for (int index = 0; index < bus.getCapacity(); ++index) {
        const bus::Seat& seat = bus.getSeat(index);
        if (seat.occupied != bus::soldSeatMark) {
            continue;
        }
        const bus::TicketType* type = bus::ticketTypeByLetter(seat.type);
        list.rows.push_back({seat.number, encoding::utf8FromCp1252(seat.name),
                             type != nullptr
                                 ? type->confirmationWord
                                 : encoding::utf8FromCp1252(std::string(1, seat.type))});
    }
    return list;
}

} // namespace

int listPassengers(store::CStationStore& store, const store::Route& route,
                   const std::optional<printer::PrinterSetting>& printer, std::ostream& out,
                   std::ostream& err) {
    // The store reads buses only for a desk it knows is open; the list is one for a moment.
    if (const std::optional<std::string> refusal = store.openDesk()) {
        err << *refusal << std::flush;
        return 1;
    }
    // Silent, so that the bus adds no messages of its own to the output.
    bus::CBus bus(route.busId.c_str(), route.destination.c_str(), route.capacity,
                  bus::CBus::Announce::silently);
    bus.setDeparture(route.departure.c_str());
    bus.setPrice(route.price);
    bus.setQuotas(route.quotas);
    const std::array<bus::CBus*, 1> buses{&bus};
    const store::StartUp loaded = store.startUp(buses);
    const std::string place = encoding::printableAscii(store.placeOf(bus));
    // Tested before the news, as without a file there is nothing to list.
    if (loaded.firstRun) {
        err << "taquilla: --pasajeros: no existe el archivo " << place << std::endl;
        return 1;
    }
    // An unusable file ends the command with 1. A damaged one only warns on err: the list goes on
    // with the seats that could be read, and the status can still be 0.
    for (const store::BusNews& news : loaded.news) {
        if (news.kind == store::BusNews::unusable) {
            err << "taquilla: --pasajeros: no se puede leer " << place << ": "
                << store::reasonText(news.problem) << std::endl;
            return 1;
        }
        err << "taquilla: --pasajeros: el archivo " << place
            << " esta danado; faltan los asientos que no se pudieron leer" << std::endl;
    }
    const PassengerList list = passengersOf(bus);
    if (!printer) {
        out << printer::passengerListText(list) << std::flush;
        return 0;
    }
    // The job is built to the printer's width, and 0 is answered once it is queued, not when the
    // paper is out.
    const printer::PrintOutcome outcome =
        printer::queueRawJob(printer->destination, "pasajeros " + list.bus,
                             printer::passengerListJob(list, printer->width));
    if (!outcome.queued) {
        err << "taquilla: no se pudo imprimir la lista (" << outcome.reason << ")" << std::endl;
        return 1;
    }
    return 0;
}

} // namespace app
