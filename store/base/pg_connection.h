#pragma once

#include "conninfo_hosts.h"
#include "pg_result.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct pg_conn;

namespace store {

// A query's parameters, every one as text or NULL: no value is ever pasted into the SQL.
using PgParameters = std::vector<std::optional<std::string>>;

// One query of several sent together.
struct PgStatement {
    std::string sql;
    PgParameters parameters{};
};

// A connection to the server, closed with it. Every query goes with its parameters apart.
class CPgConnection {
public:
    CPgConnection() = default;
    // Connects now, waiting at most the connection string's connect_timeout, ten seconds when it
    // gives none.
    CPgConnection(const std::string& conninfo, const std::string& applicationName);

    // Begins connecting without waiting: wait for the socket as continueConnecting answers, then
    // call it again, until it answers connected or failed. Hosts given replace the string's.
    static CPgConnection startConnecting(const std::string& conninfo,
                                         const std::string& applicationName,
                                         const PgHosts& hosts = {});
    enum class Progress { waitToRead, waitToWrite, connected, failed };
    [[nodiscard]] Progress continueConnecting();

    [[nodiscard]] bool isConnected() const;
    // The library's first line of why the connection failed or broke.
    [[nodiscard]] std::string errorText() const;
    [[nodiscard]] int socket() const;

    // The name quoted as an identifier, for the statements that take no parameter (LISTEN);
    // empty when the connection is gone.
    [[nodiscard]] std::string quotedIdentifier(const std::string& name) const;

    CPgResult run(std::string_view sql, const PgParameters& parameters = {});
    // The statements sent at once and their answers read, in one round trip: an answer for each,
    // in order. Once one fails, those after it come back failed without being run.
    [[nodiscard]] std::vector<CPgResult> runTogether(const std::vector<PgStatement>& statements);
    // A query whose rows are handed one at a time as they arrive, so that none is kept; the
    // answer that ends them, or why they stopped.
    CPgResult runRowByRow(std::string_view sql, const PgParameters& parameters,
                          const std::function<void(const CPgResult& row)>& takeRow);
    // Several statements of the program's own text at once, the schema's: never a value in it.
    CPgResult runScript(const char* sql);
    // Reads what arrived on the socket and answers the payload of every notification in it from
    // another session; false when the connection broke.
    [[nodiscard]] bool takeNotifications(std::vector<std::string>& payloads);
    // The same for those already read with the answers to queries; other sessions' only.
    void takeQueuedNotifications(std::vector<std::string>& payloads);

    void close();

private:
    struct Finish {
        void operator()(pg_conn* connection) const;
    };
    std::unique_ptr<pg_conn, Finish> connection;
};

// SQLSTATEs a transaction is tried again for: another transaction got in the way.
bool isRetryable(const std::string& state);

} // namespace store
