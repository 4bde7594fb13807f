#pragma once

#include <optional>
#include <string>

namespace store {

class CPgConnection;

// The schema version this desk reads and writes.
inline constexpr int knownSchemaVersion = 1;

// The clerks' role: reads the buses and seats, changes seats, adds movements, never changes or
// removes one. The office's role reads.
inline constexpr char clerksRole[] = "taquilla_taquilleros";
inline constexpr char officeRole[] = "taquilla_oficina";

// How the schema of a base stands.
struct [[nodiscard]] SchemaState {
    enum Kind { absent, current, newer, unreadable };

    Kind kind;
    int version = 0;
    std::string reason{}; // unreadable: what the server said
};

SchemaState schemaStateOf(CPgConnection& connection);
// Why a desk or an office command cannot work on a base whose schema stands so, for one line;
// none when it is the one this program knows.
[[nodiscard]] std::optional<std::string> schemaRefusal(const SchemaState& schema);

// Creates the schema, the buses of the routes with every seat free, and the two roles, in one
// transaction; a base that has them is left as it is. The problem, for one line, when it could
// not; the state it found otherwise.
std::optional<std::string> createSchema(CPgConnection& connection, SchemaState& found);

} // namespace store
