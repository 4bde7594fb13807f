#pragma once

#include <optional>
#include <string>
#include <vector>

namespace store {

// The hosts a connection string names, each with its port when the string gives a list of them.
struct ConninfoHosts {
    std::vector<std::string> hosts;
    // One for each host, or none when the string gives a single port or none.
    std::vector<std::string> ports;
};

// One host's addresses as numbers, in the resolver's order, or libpq's words for why none.
struct HostAddresses {
    std::vector<std::string> addresses;
    std::string failure;
};

// What libpq is given beside the connection string once its names are looked up: host, hostaddr
// and port as parallel lists (port empty when the string's own stands), or why no host is left.
struct PgHosts {
    std::string host;
    std::string hostaddr;
    std::string port;
    std::string failure;
};

// Whether libpq would look the host up by name: neither an address, nor a socket folder, nor
// empty (the default socket).
[[nodiscard]] bool isHostName(const std::string& host);

// The string's hosts when any is a name the desk can look up before libpq does; none when libpq
// is left to it: a service file (service= or PGSERVICE) or PGHOSTADDR may give what only libpq
// reads, as may the environment when the string names no host; a string that gives hostaddr
// needs no lookup, and one whose ports do not match its hosts is refused by libpq with its reason.
[[nodiscard]] std::optional<ConninfoHosts> hostsToLookUp(const std::string& conninfo);

// Each name as often as it has addresses, each time with the next; the other hosts as they were,
// with no address. A name that was not found is left out, as libpq goes on to the next host.
[[nodiscard]] PgHosts hostsWithAddresses(const ConninfoHosts& hosts,
                                         const std::vector<HostAddresses>& found);

} // namespace store
