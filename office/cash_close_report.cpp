/*
 * Lays out a finished close as aligned text or as CSV; it adds up totals but counts no records
 * itself. Both printers go through the windows, then the clerks, then the station, and share
 * moneyText and totalOf, so their amounts agree. The text printer first measures every table to
 * get one set of column widths, while the CSV printer writes its rows straight away. In every
 * table the row at an index belongs to the route at the same index.
 */
#include "cash_close_report.h"

#include "encoding/cp1252.h"
#include "encoding/csv.h"
#include "encoding/printable.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <iomanip>
#include <ostream>
#include <span>
#include <string>

namespace office {

using store::Route;

namespace {

constexpr std::string_view stationName = "central";
constexpr std::string_view totalName = "total";
// A clerk's rows in the CSV stand for every terminal of the login.
constexpr std::string_view everyTerminal = "@*";

// Two decimals rather than the bus file's six significant digits: a drawer is counted in cents,
// and a busy day's sum would lose them, or turn to an exponent, in six digits.
std::string moneyText(Cents cents) {
    // The sign is put on apart, because -5 / 100 is 0 and would lose it: -5 cents gives the whole
    // part 0 and the fraction "5", padded to "-0.05".
    const Cents magnitude = std::llabs(cents);
    const std::string fraction = std::to_string(magnitude % 100);
    return (cents < 0 ? "-" : "") + std::to_string(magnitude / 100) + "." +
           (fraction.size() < 2 ? "0" : "") + fraction;
}

// The bus's name, to the seventh column or a blank after it, then its destination, which is one
// column a character.
struct BusLabel {
    std::string text;
    std::size_t columns;
};

BusLabel labelOf(const Route& route) {
    std::string name = route.busId;
    // At least one blank follows the name: one of 3 characters is filled up to 7, one of 8 grows
    // to 9.
    name.resize(std::max<std::size_t>(7, name.size() + 1), ' ');
    // Columns are counted on the Windows-1252 bytes, before the conversion: an "ñ" is one byte
    // there but two in UTF-8, so the size of the text would be too large.
    return {name + encoding::utf8FromCp1252(route.destination),
            name.size() + route.destination.size()};
}

// Each number column is as wide as a normal day needs, or one wider than its widest figure, so
// a thousand tickets or ten million pesos never run into the column before.
struct ColumnWidths {
    std::array<std::size_t, bus::ticketTypes.size()> sold{};
    std::size_t cancellations = 8;
    std::size_t taken = 11;
    std::size_t returned = 11;
    std::size_t net = 11;
    std::size_t label = 16; // a bus's name and destination, or "Total"

    explicit ColumnWidths(std::span<const Route> routes) {
        // These widths are the least a column gets; fit() only ever widens them.
        sold.fill(4);
        for (const Route& route : routes) {
            label = std::max(label, labelOf(route).columns + 1);
        }
    }

    void fit(const BusFigures& figures) {
        for (std::size_t index = 0; index < sold.size(); ++index) {
            fitText(sold[index], std::to_string(figures.sold[index]));
        }
        fitText(cancellations, std::to_string(figures.cancellations));
        fitText(taken, moneyText(figures.taken));
        fitText(returned, moneyText(figures.returned));
        fitText(net, moneyText(figures.net()));
    }

    // Rows and total are both measured, as either can be the wider. Two buses with 600 tickets
    // each total 1200, which widens a column of 4 to 5; nets of 500.00 and -500.00 total 0.00,
    // shorter than both.
    void fit(const BusTable& table) {
        for (const BusFigures& row : table) {
            fit(row);
        }
        fit(totalOf(table));
    }

private:
    static void fitText(std::size_t& width, const std::string& text) {
        // The extra column is the blank before the figure: "10000000.00" has 11 characters, so its
        // column becomes 12.
        width = std::max(width, text.size() + 1);
    }
};

// One set of widths serves all the tables, so their columns line up down the whole printout. A
// table printed without being measured here could have figures that touch.
ColumnWidths widthsOf(const CashClose& close) {
    ColumnWidths widths(close.routes);
    for (const std::vector<WindowFigures>* tables : {&close.windows, &close.clerks}) {
        for (const WindowFigures& table : *tables) {
            widths.fit(table.buses);
        }
    }
    widths.fit(close.station);
    return widths;
}

// std::setw takes an int, while the widths are kept as sizes.
int width(std::size_t columns) {
    return static_cast<int>(columns);
}

void printLabel(std::ostream& out, const BusLabel& label, const ColumnWidths& widths) {
    // The blanks are counted by hand because std::setw pads by bytes and would fall short after an
    // accented destination. The min keeps the unsigned subtraction from wrapping round to a huge
    // count if a label is wider than its column.
    out << label.text << std::string(widths.label - std::min(widths.label, label.columns), ' ');
}

void printFiguresText(std::ostream& out, const BusLabel& label, const BusFigures& figures,
                      const ColumnWidths& widths) {
    printLabel(out, label, widths);
    for (std::size_t index = 0; index < figures.sold.size(); ++index) {
        out << std::setw(width(widths.sold[index])) << figures.sold[index];
    }
    out << std::setw(width(widths.cancellations)) << figures.cancellations
        << std::setw(width(widths.taken)) << moneyText(figures.taken)
        << std::setw(width(widths.returned)) << moneyText(figures.returned)
        << std::setw(width(widths.net)) << moneyText(figures.net()) << '\n';
}

// Without everyBus, a bus that has no records gets no row, but the total is still taken over the
// whole table. The routes must be those the table was built on, since routes[index] names the
// figures in table[index].
void printTableText(std::ostream& out, std::span<const Route> routes, const BusTable& table,
                    bool everyBus, const ColumnWidths& widths) {
    printLabel(out, {"camion destino", 14}, widths);
    for (std::size_t index = 0; index < bus::ticketTypes.size(); ++index) {
        out << std::setw(width(widths.sold[index])) << bus::ticketTypes[index].letter;
    }
    out << std::setw(width(widths.cancellations)) << "cancel." << std::setw(width(widths.taken))
        << "cobrado" << std::setw(width(widths.returned)) << "devuelto"
        << std::setw(width(widths.net)) << "neto" << '\n';
    for (std::size_t index = 0; index < table.size(); ++index) {
        if (everyBus || table[index].hasRecords()) {
            printFiguresText(out, labelOf(routes[index]), table[index], widths);
        }
    }
    printFiguresText(out, {"Total", 5}, totalOf(table), widths);
}

void printRowCsv(std::ostream& out, std::string_view day, std::string_view window,
                 std::string_view busId, std::string_view destination, const BusFigures& figures) {
    // Only the texts need csvTextField; moneyText gives nothing but digits, a point and perhaps a
    // minus, so an amount cannot break the row.
    out << encoding::csvTextField(day) << ',' << encoding::csvTextField(window) << ','
        << encoding::csvTextField(busId) << ',' << encoding::csvTextField(destination);
    for (const int sold : figures.sold) {
        out << ',' << sold;
    }
    out << ',' << figures.cancellations << ',' << moneyText(figures.taken) << ','
        << moneyText(figures.returned) << ',' << moneyText(figures.net()) << "\r\n";
}

void printTableCsv(std::ostream& out, std::span<const Route> routes, std::string_view day,
                   std::string_view window, const BusTable& table, bool everyBus) {
    for (std::size_t index = 0; index < table.size(); ++index) {
        if (everyBus || table[index].hasRecords()) {
            printRowCsv(out, day, window, routes[index].busId,
                        encoding::utf8FromCp1252(routes[index].destination), table[index]);
        }
    }
    // The total has no destination but still writes that field, which keeps its figures under the
    // right headings.
    printRowCsv(out, day, window, totalName, "", totalOf(table));
}

} // namespace

void printCloseText(std::ostream& out, const CashClose& close, std::string_view day) {
    // Measured before the first table is printed, as a wide figure in the last one also widens the
    // first.
    const ColumnWidths widths = widthsOf(close);
    out << "Corte de caja del " << day << '\n';
    for (const WindowFigures& window : close.windows) {
        out << "\nVentanilla " << encoding::printableAscii(window.window) << '\n';
        printTableText(out, close.routes, window.buses, false, widths);
    }
    for (const WindowFigures& clerk : close.clerks) {
        out << "\nTaquillero " << encoding::printableAscii(clerk.window) << '\n';
        printTableText(out, close.routes, clerk.buses, false, widths);
    }
    out << "\nTotal de la central\n";
    printTableText(out, close.routes, close.station, true, widths);
    out << std::flush;
}

void printCloseCsv(std::ostream& out, const CashClose& close, std::string_view day) {
    out << "fecha,ventanilla,camion,destino";
    for (const bus::TicketType& type : bus::ticketTypes) {
        out << ',' << type.letter;
    }
    out << ",cancelaciones,cobrado,devuelto,neto\r\n";
    // The same sale shows up in its bus's row, in the window's total and again in the station's
    // rows, and in the clerk's if there is such a table. Adding up a whole column of the file
    // therefore counts it several times.
    for (const WindowFigures& window : close.windows) {
        printTableCsv(out, close.routes, day, window.window, window.buses, false);
    }
    for (const WindowFigures& clerk : close.clerks) {
        printTableCsv(out, close.routes, day, clerk.window + std::string(everyTerminal),
                      clerk.buses, false);
    }
    printTableCsv(out, close.routes, day, stationName, close.station, true);
    out << std::flush;
}

} // namespace office
