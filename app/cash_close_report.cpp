/*
 * Prints a finished close of the day, as aligned text for reading or as CSV. Both forms walk the
 * same data: a table per window with the buses that have records, then the station's table with
 * every bus, each ended by a total row added up here. Headings and rows are written by separate
 * code, so a change to a column has to be made in both.
 */
#include "cash_close_report.h"

#include "app/csv_reader.h"
#include "app/printable.h"

#include <cstdlib>
#include <iomanip>
#include <ostream>
#include <string>

namespace app {

namespace {

// In the CSV, the station's rows carry the first name in the window column, and each table's last
// row carries the second in the bus column.
constexpr std::string_view stationName = "central";
constexpr std::string_view totalName = "total";

// Two decimals rather than the bus file's six significant digits: a drawer is counted in cents,
// and a busy day's sum would lose them, or turn to an exponent, in six digits.
std::string moneyText(Cents cents) {
    // Taking the magnitude first keeps the minus out of the remainder: -5 cents gives 0 and "5",
    // printed as "-0.05".
    const Cents magnitude = std::llabs(cents);
    const std::string fraction = std::to_string(magnitude % 100);
    return (cents < 0 ? "-" : "") + std::to_string(magnitude / 100) + "." +
           (fraction.size() < 2 ? "0" : "") + fraction;
}

void printFiguresText(std::ostream& out, std::string_view label, const BusFigures& figures) {
    // The widths 16, 4, 8, 11, 11 and 11 match the heading in printTableText. std::left stays set
    // on the stream, so std::right must follow for the numbers.
    out << std::left << std::setw(16) << label << std::right;
    for (const int sold : figures.sold) {
        out << std::setw(4) << sold;
    }
    out << std::setw(8) << figures.cancellations << std::setw(11) << moneyText(figures.taken)
        << std::setw(11) << moneyText(figures.returned) << std::setw(11) << moneyText(figures.net())
        << '\n';
}

void printTableText(std::ostream& out, const BusTable& table, bool everyBus) {
    out << "camion destino  ";
    for (const bus::TicketType& type : bus::ticketTypes) {
        out << "   " << type.letter;
    }
    out << " cancel.    cobrado   devuelto       neto\n";
    for (std::size_t index = 0; index < table.size(); ++index) {
        if (everyBus || table[index].hasRecords()) {
            std::string label = routeTable[index].busId;
            // Seven is the width of "camion " in the heading; resize pads a shorter name and cuts
            // a longer one.
            label.resize(7, ' ');
            printFiguresText(out, label + routeTable[index].destination, table[index]);
        }
    }
    printFiguresText(out, "Total", totalOf(table));
}

void printRowCsv(std::ostream& out, std::string_view day, std::string_view window,
                 std::string_view busId, std::string_view destination, const BusFigures& figures) {
    out << day << ',' << csvField(window) << ',' << busId << ',' << destination;
    for (const int sold : figures.sold) {
        out << ',' << sold;
    }
    out << ',' << figures.cancellations << ',' << moneyText(figures.taken) << ','
        << moneyText(figures.returned) << ',' << moneyText(figures.net()) << "\r\n";
}

void printTableCsv(std::ostream& out, std::string_view day, std::string_view window,
                   const BusTable& table, bool everyBus) {
    for (std::size_t index = 0; index < table.size(); ++index) {
        if (everyBus || table[index].hasRecords()) {
            printRowCsv(out, day, window, routeTable[index].busId, routeTable[index].destination,
                        table[index]);
        }
    }
    // The empty destination keeps this row at the same number of fields as the others.
    printRowCsv(out, day, window, totalName, "", totalOf(table));
}

} // namespace

void printCloseText(std::ostream& out, const CashClose& close, std::string_view day) {
    out << "Corte de caja del " << day << '\n';
    for (const WindowFigures& window : close.windows) {
        out << "\nVentanilla " << printableAscii(window.window) << '\n';
        printTableText(out, window.buses, false);
    }
    out << "\nTotal de la central\n";
    printTableText(out, close.station, true);
    // Flushing here lets a failed write show in the stream's state as soon as this returns.
    out << std::flush;
}

void printCloseCsv(std::ostream& out, const CashClose& close, std::string_view day) {
    out << "fecha,ventanilla,camion,destino";
    for (const bus::TicketType& type : bus::ticketTypes) {
        out << ',' << type.letter;
    }
    out << ",cancelaciones,cobrado,devuelto,neto\r\n";
    for (const WindowFigures& window : close.windows) {
        printTableCsv(out, day, window.window, window.buses, false);
    }
    printTableCsv(out, day, stationName, close.station, true);
    out << std::flush;
}

} // namespace app
