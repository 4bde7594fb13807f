#pragma once

#include <iosfwd>
#include <string>

namespace store {

// A connection string (key=value words or a URI) that carries a password: on a command line
// every user of the machine could read it.
bool connectionStringHasPassword(const std::string& conninfo);

// `--crear-base`: the schema, the buses with every seat free and the roles, in the base the
// connection string names; run again it changes nothing, and it refuses a schema newer than it
// knows. Says what it did on out, or why not on err; answers the exit status.
int createBase(const std::string& conninfo, std::ostream& out, std::ostream& err);

} // namespace store
