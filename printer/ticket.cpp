#include "printer/ticket.h"

#include "escpos.h"
#include "receipt_lines.h"

#include <string>
#include <string_view>

namespace printer {

namespace {

// "2026-12-22T08:01:12-06:00" as a person reads it, to the minute so that it fits beside its label
// on 58 mm paper: "2026-12-22 08:01"; anything else as it is.
std::string readableMoment(const std::string& moment) {
    constexpr std::size_t dateAndTime = 16;
    if (moment.size() < dateAndTime || moment[10] != 'T') {
        return moment;
    }
    std::string readable = moment.substr(0, dateAndTime);
    readable[10] = ' ';
    return readable;
}

const char* titleOf(const TicketFacts& facts) {
    return facts.kind == TicketFacts::sale ? "BOLETO" : "CANCELACION DE BOLETO";
}

} // namespace

int charactersPerLine(PaperWidth width) {
    return width == PaperWidth::narrow58 ? 32 : 48;
}

std::string ticketJob(const TicketFacts& facts, PaperWidth width) {
    CReceiptLines lines(charactersPerLine(width));
    lines.centredTitle(facts.station);
    lines.centred(titleOf(facts));
    if (facts.reprint) {
        lines.centred("REIMPRESION");
    }
    lines.blank();
    lines.field("Camion", facts.bus);
    lines.field("Destino", facts.destination);
    lines.field("Salida", facts.departure);
    lines.field("Asiento", facts.seat);
    lines.field("Pasajero", facts.passenger);
    lines.field("Tipo", facts.type);
    lines.field(facts.kind == TicketFacts::sale ? "Precio" : "Devuelto", moneyText(facts.price));
    lines.field("Fecha", readableMoment(facts.moment));
    lines.field("Ventanilla", facts.window);
    lines.blank();
    // Each number on a line of its own: an id is longer than 58 mm paper leaves beside a label.
    lines.wrapped("Boleto numero");
    lines.wrapped(facts.number);
    if (facts.cancellationNumber) {
        lines.wrapped("Cancelacion numero");
        lines.wrapped(*facts.cancellationNumber);
    }
    lines.qrCode(facts.number);
    return lines.job();
}

} // namespace printer
