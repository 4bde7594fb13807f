// What libpq is handed in place of a connection string's hosts once their names are looked up,
// and which strings are left to libpq to look up itself.

#include "conninfo_hosts.h"
#include "libpq_calls.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using store::ConninfoHosts;
using store::HostAddresses;
using store::PgHosts;

// Hosts and ports are compared only where lookedUp is true, so the other rows leave both empty.
struct Given {
    std::string conninfo;
    bool lookedUp;
    std::vector<std::string> hosts;
    std::vector<std::string> ports;
};

TEST(ConninfoHostsTest, NamesAreLookedUpOnlyWhereTheStringAloneGivesTheHosts) {
    if (!store::libpqLoaded()) {
        GTEST_SKIP() << store::libpqFailure();
    }
    // Either variable alone turns the lookup off, as the end of this test shows, so one left in
    // the shell would fail the first rows.
    unsetenv("PGSERVICE");
    unsetenv("PGHOSTADDR");
    // A single port for two hosts comes back as no ports, while "5432,5433" comes back as one for
    // each host. Three ports for two hosts match neither way, so that string is not looked up.
    // Addresses, socket paths and "@abstract" hold no name to look up, but a path beside a name
    // stays in the list to keep its place. The URI's [::1] loses its brackets.
    const Given cases[] = {
        {"host=caja.example dbname=taquilla", true, {"caja.example"}, {}},
        {"host=caja1.example,caja2.example port=5432 target_session_attrs=read-write",
         true,
         {"caja1.example", "caja2.example"},
         {}},
        {"host=caja1.example,/run/postgresql port=5432,5433",
         true,
         {"caja1.example", "/run/postgresql"},
         {"5432", "5433"}},
        {"postgresql://caja1.example:5432,[::1]:5433/taquilla",
         true,
         {"caja1.example", "::1"},
         {"5432", "5433"}},
        {"host=127.0.0.1,::1,/run/postgresql,@abstract", false, {}, {}},
        {"host=caja.example hostaddr=10.0.0.1", false, {}, {}},
        {"service=taquilla", false, {}, {}},
        {"host=caja.example service=taquilla", false, {}, {}},
        {"dbname=taquilla", false, {}, {}},
        {"host=caja1.example,caja2.example port=1,2,3", false, {}, {}},
        {"host='sin cerrar", false, {}, {}},
    };
    for (const Given& given : cases) {
        const std::optional<ConninfoHosts> found = store::hostsToLookUp(given.conninfo);
        ASSERT_EQ(found.has_value(), given.lookedUp) << given.conninfo;
        if (found) {
            EXPECT_EQ(found->hosts, given.hosts) << given.conninfo;
            EXPECT_EQ(found->ports, given.ports) << given.conninfo;
        }
    }
    // The environment's hostaddr, or its service file, would be read by libpq alone.
    for (const char* variable : {"PGSERVICE", "PGHOSTADDR"}) {
        // The string names its host and would be looked up otherwise, so the variable alone makes
        // the difference. It is unset again before the next one, so that each is tried by itself.
        setenv(variable, "x", 1);
        EXPECT_FALSE(store::hostsToLookUp("host=caja.example").has_value()) << variable;
        unsetenv(variable);
    }
}

TEST(ConninfoHostsTest, EachNameGoesOnceForEachAddressWithItsPort) {
    const ConninfoHosts hosts{{"caja1.example", "/run/postgresql", "caja2.example", "10.0.0.9"},
                              {"5432", "5433", "5434", "5435"}};
    // The second argument runs parallel to the hosts: one entry for each, holding its addresses
    // and its failure. The socket path and the literal address have nothing to look up, so their
    // entries are empty.
    const PgHosts given = store::hostsWithAddresses(
        hosts, {{{"10.0.0.1", "fd00::1"}, {}}, {}, {{"10.0.0.2"}, {}}, {}});
    EXPECT_EQ(given.host, "caja1.example,caja1.example,/run/postgresql,caja2.example,10.0.0.9");
    EXPECT_EQ(given.hostaddr, "10.0.0.1,fd00::1,,10.0.0.2,");
    EXPECT_EQ(given.port, "5432,5432,5433,5434,5435");
    EXPECT_EQ(given.failure, "");
}

TEST(ConninfoHostsTest, NameNotFoundIsLeftOutAndFailsOnlyWhenNoHostIsLeft) {
    const std::string missing = "could not translate host name \"caja1.example\" to address: x";
    const ConninfoHosts two{{"caja1.example", "caja2.example"}, {}};
    // The first host has no address and a reason, the second an address and no reason. One host
    // that can be tried is enough for the reason to be dropped.
    const PgHosts rest = store::hostsWithAddresses(two, {{{}, missing}, {{"10.0.0.2"}, {}}});
    EXPECT_EQ(rest.host, "caja2.example");
    EXPECT_EQ(rest.hostaddr, "10.0.0.2");
    EXPECT_EQ(rest.port, "");
    EXPECT_EQ(rest.failure, "");

    const ConninfoHosts one{{"caja1.example"}, {}};
    const PgHosts none = store::hostsWithAddresses(one, {{{}, missing}});
    EXPECT_EQ(none.host, "");
    // With no host left, the lookup's own message is passed on unchanged.
    EXPECT_EQ(none.failure, missing);
}

} // namespace
