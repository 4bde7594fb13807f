#pragma once

#include "desk_test_fixture.h"
#include "pg_cluster.h"
#include "terminal.h"

#include <string>
#include <vector>

namespace harness {

// The last row of the bus screens and the main menu while the desk's base is out of reach.
inline constexpr char outageLine[] =
    "sin conexion con la base de datos; no se vende ni se cancela hasta que vuelva";
// What a server takes to stop and to start again and the desks to find it, on a machine running
// the tests in parallel.
inline constexpr milliseconds serverDeadline{30000};

// A station in a base of a test's own server, made by the desk's own --crear-base, and read back
// in the folder's terms so that one test can check either store.
class CBaseStation {
public:
    // For SetUp: the server started and the base made; the test is skipped, or fails under CI,
    // when no server can run here (check IsSkipped() and HasFatalFailure()).
    void makeOrSkip();

    std::string conninfo() const { return cluster.conninfo(); }
    CPgCluster& server() { return cluster; }

    // The bus of route 1 to 5 as its file would hold it, from what the base's seats say.
    std::string busText(int route);
    // Sells the seats listed on the route's bus, as the folder test writes them into the file.
    void putSeats(int route, const std::vector<BusFileSeat>& seats);
    // Every movement, one line each in the order they were made.
    std::string movements();

private:
    CPgCluster cluster;
};

} // namespace harness
