/*
 * Starts a test's own database server, has the desk program create its base there, then writes and
 * reads the seats by plain SQL, without going through a desk. makeOrSkip has to succeed first,
 * since the other methods query the server it starts. Names go in from CP1252 to UTF-8 and come
 * back the other way, so that what is read can be compared with a bus file's text.
 */
#include "base_station.h"

#include "encoding/cp1252.h"
#include "piped_run.h"

#include <gtest/gtest.h>

namespace harness {

namespace {

std::string busIdOf(int route) {
    return "bux" + std::to_string(route);
}

// Single quotes doubled: the tests' own fixed texts, never a clerk's.
std::string quoted(const std::string& text) {
    std::string doubled;
    for (const char character : text) {
        doubled += character;
        if (character == '\'') {
            doubled += '\'';
        }
    }
    return "'" + doubled + "'";
}

} // namespace

void CBaseStation::makeOrSkip() {
    startClusterOrSkip(cluster);
    // Skipping or failing inside startClusterOrSkip only returns from that function, so the test's
    // state is asked here before the desk is run.
    if (::testing::Test::IsSkipped() || ::testing::Test::HasFatalFailure()) {
        return;
    }
    const PipedRun made = runPiped(TAQUILLA_BINARY, {"--base", conninfo(), "--crear-base"}, "", ".",
                                   {}, milliseconds{30000});
    ASSERT_TRUE(made.end.has_value());
    ASSERT_EQ(made.end->exitCode, 0) << made.errors;
}

std::string CBaseStation::busText(int route) {
    const auto rows =
        cluster.query("SELECT asiento, tipo, precio, estado, pasajero FROM taquilla.asientos "
                      "WHERE camion = " +
                      quoted(busIdOf(route)) + " AND estado <> 0 ORDER BY asiento");
    // A failed query is recorded but does not stop: the text is then built from an empty list of
    // seats.
    EXPECT_TRUE(rows.has_value()) << cluster.problem();
    std::vector<BusFileSeat> seats;
    for (const std::vector<std::string>& row :
         rows.value_or(std::vector<std::vector<std::string>>{})) {
        seats.push_back({std::stoi(row[0]), row[1][0], row[2], std::stoi(row[3]),
                         encoding::cp1252FromUtf8Lossy(row[4])});
    }
    // Routes count from 1 and the table from 0: route 5 reads busCapacities[4]. Only seats with a
    // nonzero estado are passed.
    return busFileText(busCapacities[route - 1], seats);
}

void CBaseStation::putSeats(int route, const std::vector<BusFileSeat>& seats) {
    for (const BusFileSeat& seat : seats) {
        // The price goes in unquoted, so it must be written as a number, such as 8.5.
        ASSERT_TRUE(cluster.execute(
            "UPDATE taquilla.asientos SET estado = " + std::to_string(seat.occupied) +
            ", tipo = " + quoted(std::string(1, seat.type)) + ", precio = " + seat.price +
            ", pasajero = " + quoted(encoding::utf8FromCp1252(seat.name)) + " WHERE camion = " +
            quoted(busIdOf(route)) + " AND asiento = " + std::to_string(seat.number)))
            << cluster.problem();
    }
}

std::string CBaseStation::movements() {
    const auto rows = cluster.query(
        "SELECT concat_ws(',', id, ventanilla, operacion, camion, asiento, tipo, precio, "
        "pasajero) FROM taquilla.movimientos ORDER BY numero");
    EXPECT_TRUE(rows.has_value()) << cluster.problem();
    std::string lines;
    for (const std::vector<std::string>& row :
         rows.value_or(std::vector<std::vector<std::string>>{})) {
        // concat_ws has joined the fields into one column, leaving out a null together with its
        // comma.
        lines += row[0] + '\n';
    }
    return lines;
}

} // namespace harness
