// The base's schema as --crear-base makes it: made once, a newer one refused, the clerks' role
// unable to rewrite history, and no row a desk could not load.

#include "pg_cluster.h"
#include "piped_run.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using harness::CPgCluster;
using harness::PipedRun;
using harness::runPiped;

using Rows = std::vector<std::vector<std::string>>;

// GoogleTest builds a new fixture object for each test, so each one starts from a cluster of its
// own and has to call createBase before it touches the taquilla schema.
class SchemaTest : public ::testing::Test {
protected:
    // A skip or fatal failure raised during SetUp keeps GoogleTest from running the test body, so
    // the tests need no guard of their own.
    void SetUp() override { harness::startClusterOrSkip(cluster); }

    // Runs the real program against the cluster with empty input and hands the result back
    // unjudged: callers check the exit code themselves, since one test expects a refusal.
    PipedRun createBase(const std::vector<std::string>& more = {}) {
        std::vector<std::string> args{"--base", cluster.conninfo(), "--crear-base"};
        args.insert(args.end(), more.begin(), more.end());
        return runPiped(TAQUILLA_BINARY, args, "", ".", {}, harness::milliseconds{30000});
    }

    // Every table, column and constraint of the schema, and every row of it, as text.
    Rows wholeSchema() {
        // Each branch yields two text columns, a tag and a joined description, as UNION ALL needs
        // matching columns. ORDER BY 1, 2 fixes the order, without which two snapshots of an
        // unchanged schema could compare unequal. concat_ws skips nulls, where || would turn a
        // seat with no venta into a null row. Row contents come from asientos, camiones and
        // version.
        const std::optional<Rows> rows = cluster.query(
            "SELECT 'column', table_name || '.' || column_name || ' ' || data_type FROM "
            "information_schema.columns WHERE table_schema = 'taquilla' UNION ALL "
            "SELECT 'constraint', conname || ' ' || pg_get_constraintdef(oid) FROM pg_constraint "
            "WHERE connamespace = 'taquilla'::regnamespace UNION ALL "
            "SELECT 'grant', grantee || ' ' || table_name || ' ' || privilege_type FROM "
            "information_schema.role_table_grants WHERE table_schema = 'taquilla' UNION ALL "
            "SELECT 'seat', concat_ws(' ', camion, asiento, estado, tipo, precio, pasajero, venta) "
            "FROM taquilla.asientos UNION ALL "
            "SELECT 'bus', concat_ws(' ', camion, orden, destino, capacidad, cambios) FROM "
            "taquilla.camiones UNION ALL "
            "SELECT 'version', version::text FROM taquilla.version ORDER BY 1, 2");
        // ASSERT macros need a function returning void, so a failed query is recorded with EXPECT
        // and an empty result goes back. Two failed snapshots would compare equal, but the test
        // has already failed here.
        EXPECT_TRUE(rows.has_value()) << cluster.problem();
        return rows.value_or(Rows{});
    }

    // A clerk's login, as the README makes one.
    void addClerk(const std::string& login) {
        // The login goes into the SQL unquoted, so it must be a plain lower-case identifier:
        // PostgreSQL would fold capitals, and a later connection under the original spelling would
        // find no such role. IN ROLE also needs the group role to exist already.
        ASSERT_TRUE(cluster.execute("CREATE ROLE " + login + " LOGIN IN ROLE taquilla_taquilleros"))
            << cluster.problem();
    }

    // Roles belong to a whole PostgreSQL cluster, not to one database. A cluster shared between
    // tests would refuse the second CREATE ROLE ana.
    CPgCluster cluster;
};

TEST_F(SchemaTest, CreatedOnceWithTheFiveBusesFreeAndAgainChangesNothing) {
    const PipedRun first = createBase();
    ASSERT_TRUE(first.end.has_value());
    EXPECT_EQ(first.end->exitCode, 0) << first.errors;
    // rfind with position 0 can match only at the start, so this pins the opening of the message
    // and leaves what follows it free.
    EXPECT_EQ(first.output.rfind("Base creada: esquema taquilla version 1", 0), 0u) << first.output;
    // The last two columns count the free seats and all the seats. Both must equal the capacity:
    // with one seat of bux1 sold the row would end 20, 19, 20. A bus without seats would drop out
    // of the join and leave a row missing.
    const std::optional<Rows> buses = cluster.query(
        "SELECT camion, destino, capacidad, count(*) FILTER (WHERE estado = 0), count(*) FROM "
        "taquilla.camiones JOIN taquilla.asientos USING (camion) GROUP BY camion, destino, "
        "capacidad, orden ORDER BY orden");
    ASSERT_TRUE(buses.has_value()) << cluster.problem();
    EXPECT_EQ(*buses, (Rows{{"bux1", "Merida", "20", "20", "20"},
                            {"bux2", "pomuch", "15", "15", "15"},
                            {"bux3", "chetumal", "10", "10", "10"},
                            {"bux4", "IXTA", "5", "5", "5"},
                            {"bux5", "campeche", "3", "3", "3"}}));

    // Taken after the first creation, so any table, grant or seat the second run touched would
    // show as a difference.
    const Rows before = wholeSchema();
    const PipedRun second = createBase();
    ASSERT_TRUE(second.end.has_value());
    EXPECT_EQ(second.end->exitCode, 0) << second.errors;
    EXPECT_EQ(second.output, "La base ya tiene el esquema taquilla version 1; no se cambio nada\n");
    EXPECT_EQ(wholeSchema(), before);
}

TEST_F(SchemaTest, NewerVersionIsRefusedAndLeftAsItIs) {
    ASSERT_EQ(createBase().end->exitCode, 0);
    ASSERT_TRUE(cluster.execute("UPDATE taquilla.version SET version = 2")) << cluster.problem();
    // Taken after the version is raised to 2, so a program that wrote its own version 1 back would
    // change the 'version' row and fail the last comparison.
    const Rows before = wholeSchema();
    const PipedRun again = createBase();
    ASSERT_TRUE(again.end.has_value());
    EXPECT_EQ(again.end->exitCode, 1);
    EXPECT_EQ(again.output, "");
    EXPECT_EQ(again.errors, "taquilla: --crear-base: la base tiene el esquema taquilla version 2, "
                            "mas nuevo que el que conoce este programa (1); no se cambio nada\n");
    EXPECT_EQ(wholeSchema(), before);
}

// What a clerk may do is what a desk does; what a clerk may not is what no desk ever does.
struct PrivilegeCase {
    // Becomes part of the test's name, so it must be unique and hold only letters, digits and
    // underscores.
    const char* name;
    // One of the two logins the test creates, ana for the clerks or luis for the office.
    const char* role;
    const char* sql;
    bool allowed;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// PrivilegeCase. Without it a failure would print the struct's raw bytes.
void PrintTo(const PrivilegeCase& asked, std::ostream* out) {
    *out << asked.name;
}

class PrivilegeTest : public SchemaTest, public ::testing::WithParamInterface<PrivilegeCase> {};

TEST_P(PrivilegeTest, RoleMayDoOnlyWhatItsDesksDo) {
    ASSERT_EQ(createBase().end->exitCode, 0);
    // The movement goes in before the seat that names it in venta, since the schema refuses a seat
    // sold by an unknown movement. Its id 1-2-3-1 is the row the rewrite and delete cases aim at,
    // while seat 5 and id 1-2-3-2 stay unused for the cases that must succeed.
    ASSERT_TRUE(cluster.execute(
        "INSERT INTO taquilla.movimientos (id, fecha, desfase, ventanilla, operacion, camion, "
        "asiento, tipo, precio, pasajero) VALUES ('1-2-3-1', now(), 0, 'ana@pts/3', 'venta', "
        "'bux1', 4, 'A', 150, 'Ana'); UPDATE taquilla.asientos SET estado = 1, tipo = 'A', "
        "precio = 150, pasajero = 'Ana', venta = '1-2-3-1' WHERE camion = 'bux1' AND asiento = 4"))
        << cluster.problem();
    ASSERT_NO_FATAL_FAILURE(addClerk("ana"));
    ASSERT_TRUE(cluster.execute("CREATE ROLE luis LOGIN IN ROLE taquilla_oficina"));
    const PrivilegeCase& asked = GetParam();
    const bool done = cluster.execute(asked.sql, asked.role);
    EXPECT_EQ(done, asked.allowed) << asked.sql << "\n" << cluster.problem();
    if (!asked.allowed) {
        // A refusal counts only when it comes from privileges. Seat 21 of the 20-seat bux1, for
        // example, would be a bad row for anyone, so a plain failure would not show that the clerk
        // lacks the right to insert. The words are PostgreSQL's English message, so the server
        // must report in English.
        EXPECT_NE(cluster.problem().find("permission denied"), std::string::npos)
            << cluster.problem();
    }
}

// The clerk may update a seat's estado, tipo, precio and pasajero but not its asiento, so the
// right to update has to be given by column; a grant on the whole table would fail
// ClerkCannotRenumberASeat. ClerkLocksTheBus needs more than SELECT, because PostgreSQL asks for
// an UPDATE right on at least one column before it allows FOR UPDATE.
INSTANTIATE_TEST_SUITE_P(
    Schema, PrivilegeTest,
    ::testing::Values(
        PrivilegeCase{"ClerkReadsSeats", "ana", "SELECT * FROM taquilla.asientos", true},
        PrivilegeCase{"ClerkSellsASeat", "ana",
                      "UPDATE taquilla.asientos SET estado = 1, tipo = 'E', precio = 127.5, "
                      "pasajero = 'Eva' WHERE camion = 'bux1' AND asiento = 5",
                      true},
        PrivilegeCase{"ClerkAddsAMovement", "ana",
                      "INSERT INTO taquilla.movimientos (id, fecha, desfase, ventanilla, "
                      "operacion, camion, asiento, tipo, precio, pasajero) VALUES ('1-2-3-2', "
                      "now(), 0, 'ana@pts/3', 'venta', 'bux1', 5, 'E', 127.5, 'Eva')",
                      true},
        PrivilegeCase{"ClerkLocksTheBus", "ana",
                      "SELECT * FROM taquilla.camiones WHERE camion = 'bux1' FOR UPDATE", true},
        PrivilegeCase{"ClerkCannotRewriteAMovement", "ana",
                      "UPDATE taquilla.movimientos SET precio = 1 WHERE id = '1-2-3-1'", false},
        PrivilegeCase{"ClerkCannotDeleteAMovement", "ana",
                      "DELETE FROM taquilla.movimientos WHERE id = '1-2-3-1'", false},
        PrivilegeCase{"ClerkCannotAddASeat", "ana",
                      "INSERT INTO taquilla.asientos (camion, asiento, estado, tipo, precio, "
                      "pasajero) VALUES ('bux1', 21, 0, 'x', 0, 'x')",
                      false},
        PrivilegeCase{"ClerkCannotRenumberASeat", "ana",
                      "UPDATE taquilla.asientos SET asiento = 30 WHERE camion = 'bux1' AND "
                      "asiento = 1",
                      false},
        PrivilegeCase{"ClerkCannotEmptyTheArchive", "ana", "DELETE FROM taquilla.dias", false},
        PrivilegeCase{"OfficeReadsMovements", "luis", "SELECT * FROM taquilla.movimientos", true},
        PrivilegeCase{"OfficeCannotSell", "luis",
                      "UPDATE taquilla.asientos SET estado = 1, tipo = 'A', precio = 150, "
                      "pasajero = 'Eva' WHERE camion = 'bux1' AND asiento = 5",
                      false}),
    [](const ::testing::TestParamInfo<PrivilegeCase>& param) { return param.param.name; });

// Rows no desk could load back, each refused by the schema itself, even from the owner.
struct BadRow {
    std::string name;
    std::string sql;
};

void PrintTo(const BadRow& row, std::ostream* out) {
    *out << row.name;
}

class BadRowTest : public SchemaTest, public ::testing::WithParamInterface<BadRow> {};

// Any error counts as a refusal, so a new case should be wrong in one point only, or it may pass
// for another reason. The second snapshot shows that the failed statement left the seats and buses
// as they were.
TEST_P(BadRowTest, IsRefusedByTheSchema) {
    ASSERT_EQ(createBase().end->exitCode, 0);
    const Rows before = wholeSchema();
    EXPECT_FALSE(cluster.execute(GetParam().sql)) << GetParam().sql;
    EXPECT_EQ(wholeSchema(), before);
}

// The % marks are placeholders for seat4Sold, not printf formats. With good values the statement
// is accepted: ClerkSellsASeat makes the same kind of sale, also without a venta.
constexpr char sellSeat4[] = "UPDATE taquilla.asientos SET estado = 1, tipo = '%t', precio = %p, "
                             "pasajero = '%n' WHERE camion = 'bux1' AND asiento = 4";

// Replaces the first occurrence of each two-character mark and escapes nothing. NameWithATab
// relies on that: its quotes close the literal and reopen it, giving pasajero = 'Ana' || chr(9) ||
// 'Maria', so the server builds the tab itself.
std::string seat4Sold(const std::string& type, const std::string& price, const std::string& name) {
    std::string sql = sellSeat4;
    sql.replace(sql.find("%t"), 2, type);
    sql.replace(sql.find("%p"), 2, price);
    sql.replace(sql.find("%n"), 2, name);
    return sql;
}

// Takes the ten values in the order of the column list, already quoted as SQL. The text may close
// the parenthesis and open another, as MovementIdTwice does to insert two rows in one statement;
// the last parenthesis added here then closes the second row.
std::string movement(const std::string& values) {
    return "INSERT INTO taquilla.movimientos (id, fecha, desfase, ventanilla, operacion, camion, "
           "asiento, tipo, precio, pasajero) VALUES (" +
           values + ")";
}

// Several rows sit just past a limit: bux5 has 3 seats and is asked for a fourth, and a price of 0
// is refused as well as a negative one. FreeSeatWithAName changes only the name, so the seat stays
// at estado 0 while carrying a passenger. The last row would be a good sale but for a venta that
// matches no movement.
const std::vector<BadRow> badRows = {
    {"TypeNoDeskSells", seat4Sold("Z", "150", "Ana")},
    {"SoldForNothing", seat4Sold("A", "0", "Ana")},
    {"NegativePrice", seat4Sold("A", "-150", "Ana")},
    {"NameOfTwoWords", seat4Sold("A", "150", "Ana Maria")},
    {"NameOfTwentyBytes", seat4Sold("A", "150", "ABCDEFGHIJKLMNOPQRST")},
    {"EmptyName", seat4Sold("A", "150", "")},
    {"NameWithATab", seat4Sold("A", "150", "Ana' || chr(9) || 'Maria")},
    {"NameWindows1252Lacks", seat4Sold("A", "150", "Ana\u4e2d")},
    {"FreeSeatWithAName",
     "UPDATE taquilla.asientos SET pasajero = 'Ana' WHERE camion = 'bux1' AND asiento = 4"},
    {"StateNoDeskKnows",
     "UPDATE taquilla.asientos SET estado = 3 WHERE camion = 'bux1' AND asiento = 4"},
    {"SeatBeyondTheBus",
     "INSERT INTO taquilla.asientos (camion, asiento, estado, tipo, precio, pasajero) VALUES "
     "('bux5', 4, 0, 'x', 0, 'x')"},
    {"MovementOfASeatTheBusLacks",
     movement("'1-2-3-9', now(), 0, 'ana@pts/3', 'venta', 'bux5', 4, 'A', 10, 'Ana'")},
    {"MovementOfABusThatIsNot",
     movement("'1-2-3-9', now(), 0, 'ana@pts/3', 'venta', 'bux9', 1, 'A', 10, 'Ana'")},
    {"MovementThatIsNoSaleNorCancellation",
     movement("'1-2-3-9', now(), 0, 'ana@pts/3', 'regalo', 'bux1', 1, 'A', 150, 'Ana'")},
    {"MovementIdTwice",
     movement("'1-2-3-9', now(), 0, 'ana@pts/3', 'venta', 'bux1', 1, 'A', 150, 'Ana'), "
              "('1-2-3-9', now(), 0, 'ana@pts/3', 'venta', 'bux1', 2, 'A', 150, 'Eva'")},
    {"MovementIdWithAComma",
     movement("'1,2', now(), 0, 'ana@pts/3', 'venta', 'bux1', 1, 'A', 150, 'Ana'")},
    {"MovementNameWithAControl",
     movement("'1-2-3-9', now(), 0, 'ana@pts/3', 'venta', 'bux1', 1, 'A', 150, 'A' || chr(1)")},
    {"SeatSoldByAMovementThatIsNot",
     "UPDATE taquilla.asientos SET estado = 1, tipo = 'A', precio = 150, pasajero = 'Ana', "
     "venta = 'no-hay' WHERE camion = 'bux1' AND asiento = 4"},
};

INSTANTIATE_TEST_SUITE_P(Schema, BadRowTest, ::testing::ValuesIn(badRows),
                         [](const ::testing::TestParamInfo<BadRow>& param) {
                             // The same limits on names hold here: a space, a hyphen or a repeated
                             // name in badRows would be rejected when the tests are registered.
                             return param.param.name;
                         });

} // namespace
