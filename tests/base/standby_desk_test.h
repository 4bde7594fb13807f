#pragma once

#include "base_station.h"
#include "desk_test_fixture.h"

#include <gtest/gtest.h>
#include <string>

// Desks on a base whose primary has a synchronous standby, which a test can hold back so that a
// commit waits in the server.
class StandbyDeskTest : public harness::DeskTest {
protected:
    void SetUp() override {
        DeskTest::SetUp();
        station.makeOrSkip();
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        ASSERT_TRUE(cluster().startStandby(true)) << cluster().problem();
        ASSERT_TRUE(harness::eventually(term, [&] { return field(syncStateQuery) == "sync"; }));
    }

    harness::CPgCluster& cluster() { return station.server(); }

    // One field of the server that takes writes, as text; empty when there is none.
    std::string field(const std::string& sql) {
        const auto rows = cluster().query(sql);
        return rows && rows->size() == 1 && rows->front().size() == 1 ? rows->front().front()
                                                                      : std::string();
    }

    // The standby stops streaming: a commit from now on waits for it. The way it streamed is
    // kept, to start it again.
    void holdTheStandbyBack() {
        const auto streaming = cluster().queryOnStandby("SHOW primary_conninfo");
        ASSERT_TRUE(streaming && streaming->size() == 1) << cluster().problem();
        primaryConninfo = streaming->front().front();
        ASSERT_TRUE(cluster().executeOnStandby("ALTER SYSTEM SET primary_conninfo = ''"))
            << cluster().problem();
        ASSERT_TRUE(cluster().executeOnStandby("SELECT pg_reload_conf()")) << cluster().problem();
        ASSERT_TRUE(harness::eventually(term, [&] { return field(syncStateQuery).empty(); }));
    }

    static constexpr char syncStateQuery[] = "SELECT string_agg(sync_state, ',') FROM "
                                             "pg_stat_replication";

    harness::CBaseStation station;
    std::string primaryConninfo;
};
