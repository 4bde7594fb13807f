/*
 * Copies a whole station between a folder and the PostgreSQL base, one function for each
 * direction. An import reads the folder into a StationCopy before it connects, then writes seats
 * and movements in a single transaction. An export fills a StationCopy from one snapshot of the
 * base and touches the folder only after that transaction has ended. Both lean on CTransaction,
 * which remembers the first refusal and skips what follows, so a run of statements needs one
 * check, at commit. Either function returns 0 when done, or 1 with the reason on the error stream.
 */
#include "store/base_transfer.h"

#include "base_schema.h"
#include "bus/bus.h"
#include "bus/seat.h"
#include "bus/ticket_type.h"
#include "encoding/cp1252.h"
#include "encoding/printable.h"
#include "movement_moment.h"
#include "pg_connection.h"
#include "seat_rows.h"
#include "store/local_time.h"
#include "store/station_copy.h"
#include "window_name.h"

#include <map>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>

namespace store {

namespace {

// importFolder notifies here once for each bus, with the bus's id as payload.
constexpr char changesChannel[] = "taquilla_cambios";

// These words are what the operacion column holds. readMovements compares with "venta" and takes
// anything else as a cancellation, so the two must change together.
const char* operationWord(JournalOperation operation) {
    return operation == JournalOperation::sale ? "venta" : "cancelacion";
}

std::string joined(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& name : names) {
        text += (text.empty() ? "" : " ") + name;
    }
    return text;
}

// The singular is for exactly one: 0 gives "0 movimientos", 1 gives "1 movimiento".
std::string movementsCount(std::size_t count) {
    return std::to_string(count) + (count == 1 ? " movimiento" : " movimientos");
}

// A connection to a base with the schema this program knows; the refusal when there is none.
std::optional<std::string> connectToStation(CPgConnection& connection) {
    // Checked before the schema is asked for, so a failed connection is told in its own words.
    if (!connection.isConnected()) {
        return "no se pudo conectar con la base de datos: " + connection.errorText();
    }
    return schemaRefusal(schemaStateOf(connection));
}

// A transaction that keeps its first refusal and runs nothing after it; rolled back unless
// committed.
class CTransaction {
public:
    // BEGIN goes through step like any statement: when it fails, its refusal stops all that
    // follows from running outside a transaction.
    explicit CTransaction(CPgConnection& to) : connection(to) { step("BEGIN"); }
    // Every early return of the callers relies on this. A refused COMMIT also leaves finished
    // false and ends here; the ROLLBACK's own result is ignored because a destructor has nobody to
    // tell.
    ~CTransaction() {
        if (!finished) {
            static_cast<void>(connection.run("ROLLBACK"));
        }
    }
    CTransaction(const CTransaction&) = delete;
    CTransaction& operator=(const CTransaction&) = delete;

    // A statement whose rows nobody reads.
    void step(std::string_view sql, const PgParameters& parameters = {},
              const std::string& about = {}) {
        static_cast<void>(run(sql, parameters, about));
    }
    // A statement whose rows are read only when nothing was refused.
    CPgResult run(std::string_view sql, const PgParameters& parameters = {},
                  const std::string& about = {}) {
        // The result is empty after a refusal, so a caller has to ask refused() before it reads a
        // row or a number.
        if (refusal) {
            return {};
        }
        CPgResult result = connection.run(sql, parameters);
        if (!result.succeeded()) {
            refusal = (about.empty() ? "la base de datos no lo acepto: "
                                     : "la base de datos no acepto " + about + ": ") +
                      result.errorText();
        }
        return result;
    }
    // For data this program itself turns down. It has the same effect as a statement the base
    // refused: later steps do nothing and commit returns this reason, unless an earlier one
    // stands.
    void refuse(std::string why) {
        if (!refusal) {
            refusal = std::move(why);
        }
    }
    // COMMIT, when nothing was refused.
    std::optional<std::string> commit() {
        // Not sent after a refusal. PostgreSQL answers COMMIT in a failed transaction by rolling
        // back without an error, which would look like success.
        step("COMMIT");
        finished = !refusal;
        return refusal;
    }
    bool refused() const { return refusal.has_value(); }

private:
    CPgConnection& connection;
    std::optional<std::string> refusal;
    bool finished = false;
};

// Every stored value of a seat, as the seats' table keeps it.
struct SeatRow {
    std::string state;
    std::string type;
    std::string price;
    std::string passenger;
};

// The seat's name is CP1252 in memory and is sent as UTF-8; the other values go as plain text
// parameters.
SeatRow rowOf(const bus::Seat& seat) {
    return {std::to_string(seat.occupied), std::string(1, seat.type), seat.price.text(),
            encoding::utf8FromCp1252(seat.name)};
}

// Which record sold each seat whose sale is still in force, by bus and seat.
std::map<std::pair<std::string, std::string>, const JournalRecord*>
salesOf(const std::vector<JournalRecord>& records) {
    // The records are walked in order, so the last word on a seat wins: sale A, cancellation, sale
    // B leaves B, and a sale followed by its cancellation leaves no entry. The pointers lead into
    // the given vector, which must outlive the map unchanged.
    std::map<std::pair<std::string, std::string>, const JournalRecord*> sales;
    for (const JournalRecord& record : records) {
        if (record.operation == JournalOperation::sale) {
            sales[{record.bus, record.seat}] = &record;
        } else {
            sales.erase({record.bus, record.seat});
        }
    }
    return sales;
}

void loadSeats(CTransaction& transaction, const StationCopy& copy) {
    for (const std::unique_ptr<bus::CBus>& bus : copy.buses) {
        for (int index = 0; index < bus->getCapacity(); ++index) {
            const bus::Seat& seat = bus->getSeat(index);
            // A free seat needs no statement, since importFolder refuses a base where any seat has
            // an estado other than 0. Seats count from 0 in the bus and from 1 in the table: index
            // 4 is asiento 5.
            if (seat.occupied == 0) {
                continue;
            }
            const SeatRow row = rowOf(seat);
            transaction.step("UPDATE taquilla.asientos SET estado = $3, tipo = $4, precio = $5, "
                             "pasajero = $6 WHERE camion = $1 AND asiento = $2",
                             {std::string(bus->getBusId()), std::to_string(index + 1), row.state,
                              row.type, row.price, row.passenger},
                             "el asiento " + std::to_string(index + 1) + " de " + bus->getBusId());
        }
    }
}

void loadMovements(CTransaction& transaction, const StationCopy& copy) {
    for (const JournalRecord& record : copy.records) {
        // Kept as a moment and an offset: only a moment written so comes back as it was.
        const std::optional<std::time_t> moment = momentOf(record.moment);
        if (!moment || momentText(*moment, offsetOf(record.moment)) != record.moment) {
            // The id and the moment come from the folder's text, so they are made printable before
            // they enter a message.
            transaction.refuse("el movimiento " + encoding::printableAscii(record.id) +
                               " tiene una fecha que la base no guarda tal cual: " +
                               encoding::printableAscii(record.moment));
            return;
        }
        // A timestamptz keeps the moment but not the offset it was written with, so desfase
        // carries the offset beside it. The rows go in by the order of the records; numero, by
        // which readMovements sorts, is not given here.
        transaction.step("INSERT INTO taquilla.movimientos (id, fecha, desfase, ventanilla, "
                         "operacion, camion, asiento, tipo, precio, pasajero) VALUES ($1, "
                         "$2::timestamptz, $3, $4, $5, $6, $7, $8, $9, $10)",
                         {record.id, record.moment, std::to_string(offsetOf(record.moment)),
                          record.window, std::string(operationWord(record.operation)), record.bus,
                          record.seat, record.type, record.price, record.passenger},
                         "el movimiento " + encoding::printableAscii(record.id));
    }
    // A second pass, once all movements are in, because venta holds the id of one of them. The
    // record's seat is text, hence the cast to integer in the comparison.
    for (const auto& [seat, record] : salesOf(copy.records)) {
        // Only a seat that still holds the ticket its sale sold is that sale's.
        transaction.step("UPDATE taquilla.asientos SET venta = $3 WHERE camion = $1 AND "
                         "asiento = $2::integer AND estado = 1 AND tipo = $4 AND pasajero = $5",
                         {seat.first, seat.second, record->id, record->type, record->passenger},
                         "el movimiento " + encoding::printableAscii(record->id));
    }
}

// The bus's seats as its file would hold them, read into the bus by its own loader.
bool readBus(CTransaction& transaction, bus::CBus& bus) {
    const CPgResult rows =
        transaction.run("SELECT asiento, estado, tipo, precio::text, pasajero FROM "
                        "taquilla.asientos WHERE camion = $1 ORDER BY asiento",
                        {std::string(bus.getBusId())});
    // Also true when an earlier statement was refused; the empty result must not be judged as the
    // bus's seats.
    if (transaction.refused()) {
        return false;
    }
    if (!loadSeatRows(bus, rows)) {
        transaction.refuse(std::string("los asientos de ") + bus.getBusId() +
                           " en la base no son los del camion");
        return false;
    }
    return true;
}

void readMovements(CTransaction& transaction, StationCopy& copy) {
    const CPgResult rows = transaction.run(
        "SELECT id, extract(epoch FROM fecha)::bigint, desfase, ventanilla, operacion, camion, "
        "asiento::text, tipo, precio::text, pasajero FROM taquilla.movimientos ORDER BY numero");
    // The refusal is tested before the rows, so a failed query adds no record. Whole seconds since
    // the epoch and the offset go back through momentText, the function loadMovements used to
    // prove that the text returns unchanged.
    for (int row = 0; !transaction.refused() && row < rows.rows(); ++row) {
        copy.records.push_back(
            {rows.text(row, 0),
             momentText(rows.number(row, 1), static_cast<int>(rows.number(row, 2))),
             rows.text(row, 3),
             rows.text(row, 4) == "venta" ? JournalOperation::sale : JournalOperation::cancellation,
             rows.text(row, 5), rows.text(row, 6), rows.text(row, 7), rows.text(row, 8),
             rows.text(row, 9)});
    }
}

std::string quoted(const std::string& folder) {
    return '"' + encoding::printableAscii(folder) + '"';
}

// Returns 1 so that a caller can report and leave in one statement.
int refusedWith(std::ostream& err, const char* option, const std::string& why) {
    err << "taquilla: " << option << ": " << why << std::endl;
    return 1;
}

} // namespace

int importFolder(const std::string& conninfo, const std::string& folder, std::ostream& out,
                 std::ostream& err) {
    constexpr char option[] = "--importar";
    StationCopy copy;
    // Read before connecting: a folder that cannot be read is refused without touching the base.
    if (std::optional<std::string> refusal = readStationFolder(folder, copy)) {
        return refusedWith(err, option, *refusal + "; no se importo nada");
    }
    CPgConnection connection(conninfo, applicationNameOfDesk());
    if (std::optional<std::string> refusal = connectToStation(connection)) {
        return refusedWith(err, option, *refusal);
    }
    CTransaction transaction(connection);
    // The buses' rows locked first, as a desk's change locks them: none sells meanwhile.
    transaction.step("SELECT camion FROM taquilla.camiones ORDER BY orden FOR UPDATE");
    const CPgResult held =
        transaction.run("SELECT (SELECT count(*) FROM taquilla.movimientos) + (SELECT count(*) "
                        "FROM taquilla.asientos WHERE estado <> 0)");
    // The number may be read only when the query ran. Movements and taken seats are added
    // together, so 3 movements and 2 taken seats give 5, and any sum above 0 refuses the import.
    if (!transaction.refused() && held.number(0, 0) > 0) {
        transaction.refuse("la base ya tiene ventas o movimientos; solo se importa a una base sin "
                           "ninguno");
    }
    // No check is needed between these calls: after a refusal they still walk the copy, but send
    // nothing.
    loadSeats(transaction, copy);
    loadMovements(transaction, copy);
    transaction.step("UPDATE taquilla.camiones SET cambios = cambios + 1");
    // PostgreSQL delivers notifications only when the transaction commits, so a desk that wakes up
    // finds the imported seats, and a rolled back import wakes nobody.
    transaction.step("SELECT pg_notify($1, camion) FROM taquilla.camiones",
                     {std::string(changesChannel)});
    if (std::optional<std::string> refusal = transaction.commit()) {
        return refusedWith(err, option, *refusal + "; no se importo nada");
    }
    out << "Importado de " << quoted(folder) << ": " << joined(copy.files) << "; "
        << movementsCount(copy.records.size()) << std::endl;
    return 0;
}

int exportFolder(const std::string& conninfo, const std::string& folder, std::ostream& out,
                 std::ostream& err) {
    constexpr char option[] = "--exportar";
    CPgConnection connection(conninfo, applicationNameOfDesk());
    if (std::optional<std::string> refusal = connectToStation(connection)) {
        return refusedWith(err, option, *refusal);
    }
    // A new StationCopy already holds its buses; the loop below fills their seats and adds none.
    StationCopy copy;
    {
        // The constructor has just sent BEGIN, and the isolation level must come next: PostgreSQL
        // refuses to change it once the transaction has run a query.
        CTransaction transaction(connection);
        // One snapshot for every bus and the movements: a desk selling meanwhile is all in the
        // copy or not at all.
        transaction.step("SET TRANSACTION ISOLATION LEVEL REPEATABLE READ READ ONLY");
        for (const std::unique_ptr<bus::CBus>& bus : copy.buses) {
            // A failed bus has left its refusal in the transaction, so readMovements adds nothing
            // and commit returns the reason.
            if (!readBus(transaction, *bus)) {
                break;
            }
        }
        readMovements(transaction, copy);
        if (std::optional<std::string> refusal = transaction.commit()) {
            return refusedWith(err, option, *refusal);
        }
    }
    // Reached only when every read succeeded, so a failure in the base never leaves a partial copy
    // in the folder.
    if (std::optional<std::string> refusal = writeStationFolder(folder, copy)) {
        return refusedWith(err, option, *refusal);
    }
    out << "Exportado a " << quoted(folder) << ": " << joined(copy.files) << "; "
        << movementsCount(copy.records.size()) << std::endl;
    return 0;
}

} // namespace store
