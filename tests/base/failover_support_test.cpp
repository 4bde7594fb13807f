// The cluster's standby, which the failover of the desks is tested against: what the primary
// confirmed is on the standby once promoted, and a connection string of both hosts finds it.

#include "base_station.h"
#include "piped_run.h"

#include <gtest/gtest.h>

namespace {

TEST(FailoverSupport, PromotedStandbyHoldsWhatThePrimaryConfirmed) {
    harness::CBaseStation station;
    station.makeOrSkip();
    if (::testing::Test::IsSkipped() || ::testing::Test::HasFatalFailure()) {
        return;
    }
    harness::CPgCluster& cluster = station.server();
    ASSERT_TRUE(cluster.startStandby(true)) << cluster.problem();
    ASSERT_NO_FATAL_FAILURE(station.putSeats(1, {{4, 'A', "150", 1, "Ana"}}));
    ASSERT_TRUE(cluster.stopImmediately()) << cluster.problem();
    ASSERT_TRUE(cluster.promoteStandby()) << cluster.problem();

    EXPECT_EQ(station.busText(1), harness::busFileText(20, {{4, 'A', "150", 1, "Ana"}}));
    const harness::PipedRun found =
        harness::runPiped(TAQUILLA_BINARY, {"--base", cluster.failoverConninfo(), "--crear-base"},
                          "", ".", {}, harness::milliseconds{30000});
    ASSERT_TRUE(found.end.has_value());
    EXPECT_EQ(found.end->exitCode, 0) << found.errors;
    EXPECT_EQ(found.output, "La base ya tiene el esquema taquilla version 1; no se cambio nada\n");
}

} // namespace
