/*
 * Decides whether the desk should resolve a connection string's host names itself, and turns the
 * addresses found into the lists libpq takes. hostsToLookUp gives the hosts, or nothing when libpq
 * is to handle the string alone; after the lookup, hostsWithAddresses joins those hosts with their
 * results by position. Both ask isHostName, so an item counts as a name in one exactly when it
 * does in the other.
 */
#include "conninfo_hosts.h"

#include "libpq_calls.h"

#include <arpa/inet.h>
#include <cstdlib>
#include <libpq-fe.h>
#include <netinet/in.h>

namespace store {

namespace {

// libpq's lists: split at every comma, an empty item kept.
std::vector<std::string> listItems(const std::string& list) {
    std::vector<std::string> items;
    std::string::size_type start = 0;
    for (;;) {
        const std::string::size_type comma = list.find(',', start);
        // At the last item comma is npos, and substr cuts the huge length at the end of the list.
        // "a,,b" gives three items, the middle one empty; an empty list gives one empty item.
        items.push_back(list.substr(start, comma - start));
        if (comma == std::string::npos) {
            return items;
        }
        start = comma + 1;
    }
}

// The caller says which item is first, because an empty list proves nothing: an empty item
// followed by "b" must give ",b".
void appendItem(std::string& list, const std::string& item, bool first) {
    if (!first) {
        list += ',';
    }
    list += item;
}

// The string's own options, by keyword: none where it fails to parse.
struct StringOptions {
    bool parsed = false;
    std::string host;
    std::string hostaddr;
    std::string port;
    std::string service;
};

// Needs libpq loaded, which hostsToLookUp checks first. PQconninfoParse reports only what the
// string itself sets, so the environment is asked separately.
StringOptions optionsOf(const std::string& conninfo) {
    StringOptions found;
    char* complaint = nullptr;
    PQconninfoOption* options = libpq().PQconninfoParse(conninfo.c_str(), &complaint);
    libpq().PQfreemem(complaint);
    found.parsed = options != nullptr;
    for (const PQconninfoOption* option = options; option != nullptr && option->keyword != nullptr;
         ++option) {
        if (option->val == nullptr) {
            continue;
        }
        const std::string keyword = option->keyword;
        std::string* kept = keyword == "host"       ? &found.host
                            : keyword == "hostaddr" ? &found.hostaddr
                            : keyword == "port"     ? &found.port
                            : keyword == "service"  ? &found.service
                                                    : nullptr;
        // Copied, since the options are freed below.
        if (kept != nullptr) {
            *kept = option->val;
        }
    }
    libpq().PQconninfoFree(options);
    return found;
}

bool inEnvironment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
}

} // namespace

bool isHostName(const std::string& host) {
    if (host.empty() || host.front() == '/' || host.front() == '@') {
        return false;
    }
    // Large enough for either family; only whether the text parses matters, not the bytes written.
    in6_addr address{};
    return inet_pton(AF_INET, host.c_str(), &address) != 1 &&
           inet_pton(AF_INET6, host.c_str(), &address) != 1;
}

std::optional<ConninfoHosts> hostsToLookUp(const std::string& conninfo) {
    if (!libpqLoaded() || inEnvironment("PGSERVICE") || inEnvironment("PGHOSTADDR")) {
        return std::nullopt;
    }
    const StringOptions options = optionsOf(conninfo);
    if (!options.parsed || options.host.empty() || !options.hostaddr.empty() ||
        !options.service.empty()) {
        return std::nullopt;
    }
    ConninfoHosts hosts{listItems(options.host), {}};
    if (!options.port.empty()) {
        hosts.ports = listItems(options.port);
    }
    // A single port serves every host and still stands in the string, so it needs no list of its
    // own: "a,b" with port "5432" leaves ports empty.
    if (hosts.ports.size() == 1) {
        hosts.ports.clear();
    }
    if (!hosts.ports.empty() && hosts.ports.size() != hosts.hosts.size()) {
        return std::nullopt;
    }
    // One name is enough to return the whole list, addresses and sockets included, since positions
    // must be kept.
    for (const std::string& host : hosts.hosts) {
        if (isHostName(host)) {
            return hosts;
        }
    }
    return std::nullopt;
}

PgHosts hostsWithAddresses(const ConninfoHosts& hosts, const std::vector<HostAddresses>& found) {
    PgHosts given;
    std::string firstFailure;
    bool first = true;
    // Adds one item to each list at once, which keeps them parallel. With hosts "a,b" and ports
    // "5432,5433", two addresses for a and one for b give host "a,a,b" and port "5432,5432,5433".
    const auto give = [&](std::size_t index, const std::string& address) {
        appendItem(given.host, hosts.hosts[index], first);
        appendItem(given.hostaddr, address, first);
        if (!hosts.ports.empty()) {
            appendItem(given.port, hosts.ports[index], first);
        }
        first = false;
    };
    for (std::size_t index = 0; index < hosts.hosts.size(); ++index) {
        if (!isHostName(hosts.hosts[index])) {
            give(index, {});
            continue;
        }
        const HostAddresses none;
        // A host with no result at its position counts as not found, without words of its own.
        const HostAddresses& addresses = index < found.size() ? found[index] : none;
        if (addresses.addresses.empty() && firstFailure.empty()) {
            firstFailure = addresses.failure;
        }
        for (const std::string& address : addresses.addresses) {
            give(index, address);
        }
    }
    // Still true only when no host was given at all. The first failure is told just then; while
    // any host is left, failure stays empty.
    if (first) {
        given = {{}, {}, {}, firstFailure};
    }
    return given;
}

} // namespace store
