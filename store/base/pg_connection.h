#pragma once

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

struct pg_conn;
struct pg_result;

namespace store {

// One answer of the server, let go with it.
class CPgResult {
public:
    CPgResult() = default;
    explicit CPgResult(pg_result* owned);

    // The command ran: rows came back, or it needed none.
    [[nodiscard]] bool succeeded() const;
    // The server's SQLSTATE, "40001" for a serialization failure; empty without one.
    [[nodiscard]] std::string errorState() const;
    // The server's or the library's first line of why.
    [[nodiscard]] std::string errorText() const;

    [[nodiscard]] int rows() const;
    [[nodiscard]] bool isNull(int row, int column) const;
    // The field as text; empty for NULL.
    [[nodiscard]] std::string text(int row, int column) const;
    [[nodiscard]] long long number(int row, int column) const;

private:
    struct Clear {
        void operator()(pg_result* result) const;
    };
    std::unique_ptr<pg_result, Clear> result;
};

// A query's parameters, every one as text or NULL: no value is ever pasted into the SQL.
using PgParameters = std::vector<std::optional<std::string>>;

struct PgStatement {
    std::string sql;
    PgParameters parameters;
};

// A connection to the server, closed with it. Every query goes with its parameters apart.
class CPgConnection {
public:
    CPgConnection() = default;
    // Connects now, waiting at most what the connection string's connect_timeout allows.
    CPgConnection(const std::string& conninfo, const std::string& applicationName);

    // Begins connecting without waiting: poll the socket as pollWants says, then call
    // continueConnecting, until it answers connected or failed.
    static CPgConnection startConnecting(const std::string& conninfo,
                                         const std::string& applicationName);
    enum class Progress { waitToRead, waitToWrite, connected, failed };
    Progress continueConnecting();

    [[nodiscard]] bool isOpen() const;
    [[nodiscard]] bool isConnected() const;
    // The library's first line of why the connection failed or broke.
    [[nodiscard]] std::string errorText() const;
    [[nodiscard]] int socket() const;

    CPgResult run(std::string_view sql, const PgParameters& parameters = {});
    // Several statements sent at once and answered at once: one round trip to the server. A
    // statement after one that failed is not run, and answers as failed. Fewer answers than
    // statements when the connection broke on the way.
    std::vector<CPgResult> runTogether(std::span<const PgStatement> statements);
    // Several statements of the program's own text at once, the schema's: never a value in it.
    CPgResult runScript(const char* sql);
    // Reads what arrived on the socket and answers the payload of every notification in it from
    // another session; false when the connection broke.
    bool takeNotifications(std::vector<std::string>& payloads);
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
