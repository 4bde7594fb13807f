/*
 * Runs the creation of the base for the command line: connects, lets createSchema do the work, and
 * turns the outcome into a message and an exit code. Running it again on a finished base changes
 * nothing and still returns 0.
 */
#include "base_schema.h"
#include "pg_connection.h"
#include "store/base_setup.h"
#include "store/route_table.h"
#include "window_name.h"

#include <ostream>

namespace store {

int createBase(const std::string& conninfo, std::ostream& out, std::ostream& err) {
    CPgConnection connection(conninfo, applicationNameOfDesk());
    if (!connection.isConnected()) {
        err << "taquilla: no se pudo conectar con la base de datos: " << connection.errorText()
            << std::endl;
        return 1;
    }
    SchemaState found{SchemaState::absent};
    if (const std::optional<std::string> problem = createSchema(connection, found)) {
        err << "taquilla: --crear-base: " << *problem << std::endl;
        return 1;
    }
    // found tells what was there before createSchema began, so absent here means that the schema
    // has just been made and committed.
    switch (found.kind) {
    case SchemaState::absent:
        out << "Base creada: esquema taquilla version " << knownSchemaVersion << ", "
            << routes().size() << " camiones con todos los asientos libres, papeles " << clerksRole
            << " y " << officeRole << std::endl;
        return 0;
    case SchemaState::current:
        out << "La base ya tiene el esquema taquilla version " << found.version
            << "; no se cambio nada" << std::endl;
        return 0;
    case SchemaState::newer:
    case SchemaState::unreadable:
        break;
    }
    // Only a newer schema gets this far, since createSchema hands back an unreadable one as a
    // problem.
    err << "taquilla: --crear-base: la base tiene el esquema taquilla version " << found.version
        << ", mas nuevo que el que conoce este programa (" << knownSchemaVersion
        << "); no se cambio nada" << std::endl;
    return 1;
}

} // namespace store
