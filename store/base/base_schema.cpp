/*
 * Makes the taquilla schema in PostgreSQL and tells what state a base is in. createSchema leads:
 * in one transaction it takes a lock, looks with schemaStateOf and, only when the schema is
 * absent, makes the tables, the version row, the buses with their seats and then the roles. The
 * helpers that run SQL return no value for success and the server's reason for failure; the first
 * failure stops the chain and undoes it all. The column and check builders return pieces of SQL
 * shared by the working tables and those of the days put away.
 */
#include "base_schema.h"

#include "pg_connection.h"
#include "store/route_table.h"

#include <span>
#include <string>

namespace store {

namespace {

// The routes the base is made with.
std::span<const Route> stationRoutes() {
    return routes();
}

// Whatever a client writes, the desk must be able to load it back: a passenger is one word of
// one to nineteen Windows-1252 characters without a blank or a control character, as the bus
// file holds it.
constexpr char passengerCheck[] = "octet_length(convert_to(%s, 'WIN1252')) BETWEEN 1 AND 19 "
                                  "AND %s !~ '[[:cntrl:][:space:]]'";

// Puts the column's name in both places of passengerCheck. The name goes into the SQL as it is, so
// it must be a plain column name; one holding "%s" would keep the loop going for ever.
std::string passengerIsLoadable(const std::string& column) {
    std::string check = passengerCheck;
    for (std::size_t at = check.find("%s"); at != std::string::npos; at = check.find("%s")) {
        check.replace(at, 2, column);
    }
    return check;
}

// Ties the columns of a seat together by its state, so a change has to write them in one UPDATE:
// setting estado to 1 on a row that still has 'x', 0 and 'x' is refused. In state 1 venta is left
// open, null or not. A CHECK lets an unknown result pass, which is why seatColumns makes the other
// four columns NOT NULL and venta is tested with IS NULL.
std::string seatCheck() {
    return "CHECK ((estado = 0 AND tipo = 'x' AND precio = 0 AND pasajero = 'x' AND venta IS "
           "NULL) OR (estado = 2 AND tipo = '?' AND precio = 0 AND pasajero = '?' AND venta IS "
           "NULL) OR (estado = 1 AND tipo IN ('A', 'E', 'M', 'N', 'I') AND precio > 0 AND "
           "precio < 1000000 AND " +
           passengerIsLoadable("pasajero") + "))";
}

// The columns of movimientos.csv, the moment as a time with the offset it was written with.
std::string movementColumns() {
    // Used for movimientos and dias_movimientos, so a rule changed here changes both. timestamptz
    // keeps the instant but not the offset it was written with, hence desfase. The UNIQUE on id is
    // also what lets asientos.venta refer to it. The text ends without a comma; each table adds
    // its own keys after it.
    return "id text NOT NULL UNIQUE CHECK (id ~ '^[0-9A-Za-z._-]{1,100}$'), "
           "fecha timestamptz NOT NULL, "
           "desfase integer NOT NULL CHECK (desfase BETWEEN -86399 AND 86399), "
           "ventanilla text NOT NULL CHECK (octet_length(ventanilla) BETWEEN 1 AND 200 AND "
           "ventanilla !~ '[[:cntrl:]]'), "
           "operacion text NOT NULL CHECK (operacion IN ('venta', 'cancelacion')), "
           "camion text NOT NULL, "
           "asiento integer NOT NULL CHECK (asiento > 0), "
           "tipo text NOT NULL CHECK (tipo IN ('A', 'E', 'M', 'N', 'I')), "
           "precio numeric NOT NULL CHECK (precio > 0 AND precio < 1000000), "
           "pasajero text NOT NULL CHECK (" +
           passengerIsLoadable("pasajero") + ")";
}

// Holds no key, because asientos is keyed by bus and seat while dias_asientos needs the day as
// well. venta is the one column that may be null.
std::string seatColumns() {
    return "camion text NOT NULL, "
           "asiento integer NOT NULL CHECK (asiento > 0), "
           "estado smallint NOT NULL, "
           "tipo text NOT NULL, "
           "precio numeric NOT NULL, "
           "pasajero text NOT NULL, "
           "venta text, " +
           seatCheck();
}

// The order matters, as a table must exist before another refers to it. asientos and movimientos
// refer to each other, so the key from venta to movimientos is added by ALTER TABLE once both are
// there. The tables of days put away refer only to dias, so their rows do not depend on the
// working ones.
std::string tablesSql() {
    // In version, unica is a primary key that can only be true, so the table holds one row at
    // most. The seat's limit is a trigger because a CHECK cannot look into another table. It
    // raises check_violation, the same code as a failed CHECK, and also fires for a bus that is
    // not in camiones. It runs on inserts and on updates that name camion or asiento, so a sale
    // that sets the other columns does not pay for it.
    return "CREATE SCHEMA taquilla; "
           "CREATE TABLE taquilla.version (version integer NOT NULL CHECK (version > 0), "
           "unica boolean PRIMARY KEY DEFAULT true CHECK (unica)); "
           "CREATE TABLE taquilla.camiones ("
           "camion text PRIMARY KEY CHECK (camion ~ '^[A-Za-z0-9]{1,15}$'), "
           "orden integer NOT NULL UNIQUE CHECK (orden > 0), "
           "destino text NOT NULL CHECK (octet_length(destino) BETWEEN 1 AND 19), "
           "capacidad integer NOT NULL CHECK (capacidad BETWEEN 1 AND 1000), "
           "cambios bigint NOT NULL DEFAULT 0); "
           "CREATE TABLE taquilla.asientos (" +
           seatColumns() +
           ", PRIMARY KEY (camion, asiento), "
           "FOREIGN KEY (camion) REFERENCES taquilla.camiones (camion)); "
           // A seat past the bus's capacity would make the bus unloadable.
           "CREATE FUNCTION taquilla.asiento_en_el_camion() RETURNS trigger LANGUAGE plpgsql AS "
           "$$ BEGIN IF NOT EXISTS (SELECT FROM taquilla.camiones WHERE camion = NEW.camion AND "
           "NEW.asiento <= capacidad) THEN RAISE EXCEPTION 'el camion % no tiene el asiento %', "
           "NEW.camion, NEW.asiento USING ERRCODE = 'check_violation'; END IF; RETURN NEW; "
           "END $$; "
           "CREATE TRIGGER asiento_en_el_camion BEFORE INSERT OR UPDATE OF camion, asiento ON "
           "taquilla.asientos FOR EACH ROW EXECUTE FUNCTION taquilla.asiento_en_el_camion(); "
           "CREATE TABLE taquilla.movimientos ("
           "numero bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY, " +
           movementColumns() +
           ", FOREIGN KEY (camion, asiento) REFERENCES taquilla.asientos (camion, asiento)); "
           "CREATE INDEX ON taquilla.movimientos (fecha); "
           "ALTER TABLE taquilla.asientos ADD FOREIGN KEY (venta) "
           "REFERENCES taquilla.movimientos (id); "
           "CREATE TABLE taquilla.taquillas ("
           "numero bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY, "
           "proceso integer NOT NULL CHECK (proceso > 0), "
           "terminal text NOT NULL CHECK (octet_length(terminal) BETWEEN 1 AND 200), "
           "ventanilla text NOT NULL CHECK (octet_length(ventanilla) BETWEEN 1 AND 200), "
           "desde timestamptz NOT NULL DEFAULT now()); "
           "CREATE TABLE taquilla.dias ("
           "numero integer GENERATED ALWAYS AS IDENTITY PRIMARY KEY, "
           "dia date NOT NULL, "
           "archivado timestamptz NOT NULL DEFAULT now()); "
           "CREATE TABLE taquilla.dias_movimientos ("
           "dia integer NOT NULL REFERENCES taquilla.dias (numero), "
           "numero bigint NOT NULL, " +
           movementColumns() +
           ", PRIMARY KEY (dia, numero)); "
           "CREATE INDEX ON taquilla.dias_movimientos (fecha); "
           "CREATE TABLE taquilla.dias_asientos ("
           "dia integer NOT NULL REFERENCES taquilla.dias (numero), " +
           seatColumns() + ", PRIMARY KEY (dia, camion, asiento)); ";
}

// Roles belong to the whole server: made once, whichever base made them first.
std::string rolesSql() {
    // CREATE ROLE has no IF NOT EXISTS, hence the DO block. Each role's name stands both as a
    // quoted text, compared exactly, and as a bare identifier, which PostgreSQL folds to lower
    // case, so the names must be plain lower-case words. ON ALL TABLES covers only the tables that
    // exist at that moment: this has to run after tablesSql, and a table added later needs its own
    // grant. The clerks may add movements but not change or delete them, and the office role only
    // reads.
    return std::string("DO $$ BEGIN "
                       "IF NOT EXISTS (SELECT FROM pg_roles WHERE rolname = '") +
           clerksRole + "') THEN CREATE ROLE " + clerksRole +
           " NOLOGIN; END IF; "
           "IF NOT EXISTS (SELECT FROM pg_roles WHERE rolname = '" +
           officeRole + "') THEN CREATE ROLE " + officeRole +
           " NOLOGIN; END IF; "
           "END $$; "
           "REVOKE ALL ON SCHEMA taquilla FROM PUBLIC; "
           "GRANT USAGE ON SCHEMA taquilla TO " +
           clerksRole + ", " + officeRole +
           "; "
           "GRANT SELECT ON ALL TABLES IN SCHEMA taquilla TO " +
           officeRole +
           "; "
           "GRANT SELECT ON taquilla.version, taquilla.camiones, taquilla.asientos, "
           "taquilla.movimientos, taquilla.taquillas TO " +
           clerksRole +
           "; "
           // The bus's row is what a change locks, and its count of changes what it raises.
           "GRANT UPDATE (cambios) ON taquilla.camiones TO " +
           clerksRole +
           "; "
           "GRANT UPDATE (estado, tipo, precio, pasajero, venta) ON taquilla.asientos TO " +
           clerksRole +
           "; "
           "GRANT INSERT ON taquilla.movimientos TO " +
           clerksRole +
           "; "
           // A change whose answer was lost is looked for among the days put away as well.
           "GRANT SELECT (id) ON taquilla.dias_movimientos TO " +
           clerksRole +
           "; "
           "GRANT INSERT, DELETE ON taquilla.taquillas TO " +
           clerksRole + "; ";
}

// Runs one statement; the server's reason when it fails.
std::optional<std::string> runStep(CPgConnection& connection, const std::string& sql,
                                   const PgParameters& parameters = {}) {
    const CPgResult result = connection.run(sql, parameters);
    if (result.succeeded()) {
        return std::nullopt;
    }
    return result.errorText();
}

// Takes several statements in one text and no parameters, with the same result as runStep.
std::optional<std::string> runScript(CPgConnection& connection, const std::string& sql) {
    const CPgResult result = connection.runScript(sql.c_str());
    if (result.succeeded()) {
        return std::nullopt;
    }
    return result.errorText();
}

// Stops at the first failure and leaves the buses already written for createSchema to roll back.
std::optional<std::string> fillBuses(CPgConnection& connection) {
    int order = 0;
    for (const Route& route : stationRoutes()) {
        const std::string bus = route.busId;
        // The bus goes in before its seats, since both the trigger and the foreign key of asientos
        // look for it. The order is raised before use, so it starts at 1, as the check on orden
        // demands.
        if (auto problem = runStep(connection,
                                   "INSERT INTO taquilla.camiones (camion, orden, destino, "
                                   "capacidad) VALUES ($1, $2, $3, $4)",
                                   {bus, std::to_string(++order), std::string(route.destination),
                                    std::to_string(route.capacity)})) {
            return problem;
        }
        // One statement makes the seats from 1 to the capacity: a bus of 40 gets 40 rows. The
        // values are those seatCheck asks of state 0, with venta left null.
        if (auto problem = runStep(connection,
                                   "INSERT INTO taquilla.asientos (camion, asiento, estado, tipo, "
                                   "precio, pasajero) SELECT $1, n, 0, 'x', 0, 'x' FROM "
                                   "generate_series(1, $2::integer) AS n",
                                   {bus, std::to_string(route.capacity)})) {
            return problem;
        }
    }
    return std::nullopt;
}

} // namespace

// Only reads, and tells a missing schema from one that cannot be read.
SchemaState schemaStateOf(CPgConnection& connection) {
    // to_regclass gives null for a table that is not there. Selecting from a missing table would
    // be an error instead, and would spoil the transaction createSchema has open.
    const CPgResult present = connection.run("SELECT to_regclass('taquilla.version') IS NOT NULL");
    if (!present.succeeded()) {
        return {SchemaState::unreadable, 0, present.errorText()};
    }
    if (present.text(0, 0) != "t") {
        return {SchemaState::absent, 0, {}};
    }
    const CPgResult version = connection.run("SELECT max(version) FROM taquilla.version");
    // max() returns one row even from an empty table, with a null in it, so the null is what shows
    // that the version was never written.
    if (!version.succeeded() || version.rows() != 1 || version.isNull(0, 0)) {
        return {SchemaState::unreadable, 0,
                version.succeeded() ? "la tabla taquilla.version esta vacia" : version.errorText()};
    }
    const int number = static_cast<int>(version.number(0, 0));
    // Only a higher number is newer; an equal or lower one counts as current, and the number found
    // goes along with it.
    return {number > knownSchemaVersion ? SchemaState::newer : SchemaState::current, number, {}};
}

// Returns no value both when it made the schema and when it found one already there, even a newer
// one; the caller tells these apart by found, which is not touched if BEGIN or the lock fails.
std::optional<std::string> createSchema(CPgConnection& connection, SchemaState& found) {
    if (auto problem = runStep(connection, "BEGIN")) {
        return problem;
    }
    // Two creations at once: the second waits, then finds the first one's schema.
    std::optional<std::string> problem =
        runStep(connection, "SELECT pg_advisory_xact_lock(hashtext('taquilla.crear-base'))");
    // The look comes after the lock, because a state read before it could be out of date by the
    // time the lock is granted. The lock belongs to the transaction, so COMMIT or ROLLBACK frees
    // it and no path has to.
    if (!problem) {
        found = schemaStateOf(connection);
        if (found.kind == SchemaState::unreadable) {
            problem = found.reason;
        }
    }
    // PostgreSQL undoes tables and roles along with rows, so a failure at any of these steps
    // leaves no half-made schema behind.
    if (!problem && found.kind == SchemaState::absent) {
        problem = runScript(connection, tablesSql());
        if (!problem) {
            problem = runStep(connection, "INSERT INTO taquilla.version (version) VALUES ($1)",
                              {std::to_string(knownSchemaVersion)});
        }
        if (!problem) {
            problem = fillBuses(connection);
        }
        if (!problem) {
            problem = runScript(connection, rolesSql());
        }
    }
    if (problem) {
        // The outcome of the rollback is dropped so that the caller gets the first problem, the
        // one that explains the failure.
        static_cast<void>(runStep(connection, "ROLLBACK"));
        return problem;
    }
    // A failed COMMIT is reported like any other step, since nothing has been made until it
    // succeeds.
    return runStep(connection, "COMMIT");
}

// Gives no value when the schema can be used. Absent is a refusal here, while createSchema takes
// it as the sign to build.
std::optional<std::string> schemaRefusal(const SchemaState& schema) {
    switch (schema.kind) {
    case SchemaState::absent:
        return std::string("la base de datos no tiene el esquema de taquilla; creelo con "
                           "taquilla --base CONEXION --crear-base");
    case SchemaState::newer:
        return "la base tiene el esquema taquilla version " + std::to_string(schema.version) +
               ", mas nuevo que el que conoce este programa (" +
               std::to_string(knownSchemaVersion) + ")";
    case SchemaState::unreadable:
        return "no se pudo leer el esquema de la base de datos: " + schema.reason;
    case SchemaState::current:
        break;
    }
    return std::nullopt;
}

} // namespace store
