#pragma once

#include "conninfo_hosts.h"

#include <memory>
#include <optional>

namespace store {

struct HostLookupState;

// Looks a connection string's host names up on a thread of its own, as the resolver may keep its
// caller for seconds; one lookup at a time. A lookup still running when this goes is left to end
// by itself: its thread touches nothing but what it shares with this, and frees it last.
class CHostLookup {
public:
    // Starts looking up every name among the hosts; false when no lookup could be started.
    [[nodiscard]] bool start(const ConninfoHosts& hosts);
    // Readable once the lookup is done; -1 before the first.
    [[nodiscard]] int descriptor() const;
    // The hosts with their addresses once the lookup is done, none while it runs.
    [[nodiscard]] std::optional<PgHosts> take();

private:
    std::shared_ptr<HostLookupState> shared;
};

} // namespace store
