/*
 * Lays out a bus's passenger list in two forms, as UTF-8 text to read and as an ESC/POS job for
 * the receipt printer. Both take their heading, row leads and count from the same helpers, so a
 * change of wording or column reaches both. The text form takes its heading and rows to
 * Windows-1252 and back, so it shows the characters the paper would get.
 */
#include "printer/passenger_list.h"

#include "encoding/cp1252.h"
#include "escpos.h"
#include "receipt_lines.h"

#include <string>
#include <vector>

namespace printer {

namespace {

// "Asiento Tipo       Pasajero": the seat right-aligned under its heading, the type's word in ten.
constexpr std::size_t seatWidth = 7;
constexpr std::size_t typeWidth = 10;

std::string padded(std::string text, std::size_t width) {
    if (text.size() < width) {
        text.append(width - text.size(), ' ');
    }
    return text;
}

// Seat 4 of type ESTUDIANTE gives six blanks, the 4, a blank, the ten letters and a blank: 19
// characters, just where columnsLine starts "Pasajero". A longer type word is not cut and pushes
// its passenger to the right.
std::string rowLead(const PassengerList::Row& row) {
    const std::string seat = std::to_string(row.seat);
    const std::string right(seat.size() < seatWidth ? seatWidth - seat.size() : 0, ' ');
    return right + seat + ' ' + padded(row.type, typeWidth) + ' ';
}

std::string countLine(const PassengerList& list) {
    return "Pasajeros: " + std::to_string(list.rows.size());
}

std::vector<std::string> headingLines(const PassengerList& list) {
    return {list.station, "Lista de pasajeros",
            "Camion " + list.bus + " a " + list.destination + ", salida " + list.departure};
}

const std::string columnsLine =
    padded("Asiento", seatWidth) + ' ' + padded("Tipo", typeWidth) + " Pasajero";

} // namespace

std::string passengerListText(const PassengerList& list) {
    std::string text;
    for (const std::string& line : headingLines(list)) {
        text += encoding::utf8FromCp1252(escpos::printableText(line)) + '\n';
    }
    text += '\n' + columnsLine + '\n';
    for (const PassengerList::Row& row : list.rows) {
        text +=
            encoding::utf8FromCp1252(escpos::printableText(rowLead(row) + row.passenger)) + '\n';
    }
    return text + countLine(list) + '\n';
}

std::string passengerListJob(const PassengerList& list, PaperWidth width) {
    CReceiptLines lines(charactersPerLine(width));
    const std::vector<std::string> heading = headingLines(list);
    // headingLines puts the station first, and that line alone is bold.
    lines.centredTitle(heading[0]);
    for (std::size_t index = 1; index < heading.size(); ++index) {
        lines.centred(heading[index]);
    }
    lines.blank();
    lines.wrapped(columnsLine);
    for (const PassengerList::Row& row : list.rows) {
        lines.column(rowLead(row), row.passenger);
    }
    lines.blank();
    lines.wrapped(countLine(list));
    return lines.job();
}

} // namespace printer
