/*
 * Wraps one libpq connection: opening it, running queries on it and collecting notifications. Both
 * ways of connecting go through connectWith, either waiting or leaving continueConnecting to be
 * called until it is done. Answers come back as CPgResult objects that own them, and an object
 * without a handle answers with empty, failed results instead of reaching libpq. Notifications may
 * arrive with the answers to queries, so takeNotifications reads the socket while
 * takeQueuedNotifications empties what libpq has already gathered.
 */
#include "pg_connection.h"

#include "libpq_calls.h"

#include <libpq-fe.h>
#include <vector>

namespace store {

namespace {

// libpq writes a server's notices to standard error, which is the clerk's screen: a server
// shutting down would scrawl its warning over the route screen. The desk says itself what the
// clerk must know.
void ignoreNotice(void* unused, const char* message) {
    static_cast<void>(unused);
    static_cast<void>(message);
}

// The desk's own defaults first, so that the connection string's words win over them; the
// window's name after it, so that it is always the window's. A server gone from the network is
// noticed within half a minute, idle or not; a lock held past five seconds (another desk stopped
// in the middle of a change) is given up, and a change of this desk stopped halfway is let go by
// the server after ten. Hosts looked up already come after the string, to replace its own.
pg_conn* connectWith(const std::string& conninfo, const std::string& applicationName,
                     const PgHosts& hosts, bool wait) {
    // Keywords and values pair up by position, so both lists must grow together. libpq lets a
    // later entry win over an earlier one, and expands the connection string where dbname stands.
    // A string with its own options therefore replaces both timeouts given here, not just one.
    std::vector<const char*> keywords = {"connect_timeout",
                                         "keepalives_idle",
                                         "keepalives_interval",
                                         "keepalives_count",
                                         "tcp_user_timeout",
                                         "options",
                                         "dbname"};
    std::vector<const char*> values = {
        "10",
        "10",
        "5",
        "3",
        "30000",
        "-c lock_timeout=5s -c idle_in_transaction_session_timeout=10s",
        conninfo.c_str()};
    // With both given, libpq connects to hostaddr and keeps host for what needs the name, such as
    // checking a certificate.
    if (!hosts.host.empty()) {
        keywords.insert(keywords.end(), {"host", "hostaddr"});
        values.insert(values.end(), {hosts.host.c_str(), hosts.hostaddr.c_str()});
    }
    if (!hosts.port.empty()) {
        keywords.push_back("port");
        values.push_back(hosts.port.c_str());
    }
    // The null keyword ends the list; libpq takes no count.
    keywords.insert(keywords.end(), {"application_name", nullptr});
    values.insert(values.end(), {applicationName.c_str(), nullptr});
    // No handle can be made without the library; the null one makes errorText answer with the
    // load's failure.
    if (!libpqLoaded()) {
        return nullptr;
    }
    // The final 1 has libpq read dbname as a connection string rather than as a plain database
    // name.
    pg_conn* made = wait ? libpq().PQconnectdbParams(keywords.data(), values.data(), 1)
                         : libpq().PQconnectStartParams(keywords.data(), values.data(), 1);
    if (made != nullptr) {
        libpq().PQsetNoticeProcessor(made, ignoreNotice, nullptr);
    }
    return made;
}

} // namespace

CPgConnection::CPgConnection(const std::string& conninfo, const std::string& applicationName)
    : connection(connectWith(conninfo, applicationName, {}, true)) {}

CPgConnection CPgConnection::startConnecting(const std::string& conninfo,
                                             const std::string& applicationName,
                                             const PgHosts& hosts) {
    // A start that fails at once is not reported here: the first continueConnecting answers it.
    CPgConnection started;
    started.connection.reset(connectWith(conninfo, applicationName, hosts, false));
    return started;
}

CPgConnection::Progress CPgConnection::continueConnecting() {
    // A bad status is checked before polling, as a connection that could not even start must not
    // be polled.
    if (!connection || libpq().PQstatus(connection.get()) == CONNECTION_BAD) {
        return Progress::failed;
    }
    switch (libpq().PQconnectPoll(connection.get())) {
    case PGRES_POLLING_READING:
        return Progress::waitToRead;
    case PGRES_POLLING_WRITING:
        return Progress::waitToWrite;
    case PGRES_POLLING_OK:
        return Progress::connected;
    default:
        return Progress::failed;
    }
}

// unique_ptr calls this only for a handle that is not null, which proves the library is loaded.
void CPgConnection::Finish::operator()(pg_conn* owned) const {
    libpq().PQfinish(owned);
}

bool CPgConnection::isConnected() const {
    return connection && libpq().PQstatus(connection.get()) == CONNECTION_OK;
}

std::string CPgConnection::errorText() const {
    // A failed connection keeps its handle, and with it libpq's message. Without a handle the
    // load's failure is given, which is empty when the library did load.
    return connection ? firstLineOf(libpq().PQerrorMessage(connection.get())) : libpqFailure();
}

int CPgConnection::socket() const {
    return connection ? libpq().PQsocket(connection.get()) : -1;
}

std::string CPgConnection::quotedIdentifier(const std::string& name) const {
    if (!connection) {
        return {};
    }
    // The quotes around the name come with it and those inside are doubled: my"bus becomes
    // "my""bus". Null means the name could not be quoted, as when its encoding is invalid.
    char* quoted = libpq().PQescapeIdentifier(connection.get(), name.c_str(), name.size());
    if (quoted == nullptr) {
        return {};
    }
    // The text is libpq's own memory, so it is copied before PQfreemem lets it go.
    std::string kept = quoted;
    libpq().PQfreemem(quoted);
    return kept;
}

CPgResult CPgConnection::run(std::string_view sql, const PgParameters& parameters) {
    // Pointers into parameters, which must stay unchanged until the call returns. A null pointer
    // sends NULL, while an empty string stays an empty string.
    std::vector<const char*> values;
    values.reserve(parameters.size());
    for (const std::optional<std::string>& parameter : parameters) {
        values.push_back(parameter ? parameter->c_str() : nullptr);
    }
    // A string_view need not end in a zero byte, which libpq requires.
    const std::string query(sql);
    if (!connection) {
        return CPgResult();
    }
    // Null types leave the server to infer them, null lengths and formats mean text parameters,
    // and the last 0 asks for the answer as text.
    return CPgResult(libpq().PQexecParams(connection.get(), query.c_str(),
                                          static_cast<int>(values.size()), nullptr, values.data(),
                                          nullptr, nullptr, 0));
}

std::vector<CPgResult> CPgConnection::runTogether(const std::vector<PgStatement>& statements) {
    if (!connection) {
        // Still one result for each statement, so a caller can index them; an empty one reads as
        // failed.
        return std::vector<CPgResult>(statements.size());
    }
    std::vector<CPgResult> results;
    pg_conn* const owned = connection.get();
    // Once a step fails, sent stays false: nothing more is queued and no answer is waited for.
    bool sent = libpq().PQenterPipelineMode(owned) == 1;
    for (const PgStatement& statement : statements) {
        std::vector<const char*> values;
        for (const std::optional<std::string>& parameter : statement.parameters) {
            values.push_back(parameter ? parameter->c_str() : nullptr);
        }
        sent = sent && libpq().PQsendQueryParams(owned, statement.sql.c_str(),
                                                 static_cast<int>(values.size()), nullptr,
                                                 values.data(), nullptr, nullptr, 0) == 1;
    }
    // The sync closes the batch and flushes it. Without it the server could hold its answers back,
    // and the reads below would wait for them.
    sent = sent && libpq().PQpipelineSync(owned) == 1;
    for (std::size_t index = 0; sent && index < statements.size(); ++index) {
        PGresult* answer = libpq().PQgetResult(owned);
        if (answer == nullptr) {
            break;
        }
        results.emplace_back(answer);
        // Each statement's answers end with none.
        while (PGresult* more = libpq().PQgetResult(owned)) {
            libpq().PQclear(more);
        }
    }
    // The sync has an answer of its own after the last statement's. It must be read before
    // pipeline mode can be left.
    if (sent && results.size() == statements.size()) {
        libpq().PQclear(libpq().PQgetResult(owned));
    }
    // A connection that broke halfway stays in pipeline mode; it is closed by its caller.
    libpq().PQexitPipelineMode(owned);
    // Pads what was not answered: three statements with only the first answered give that answer
    // and two empty results.
    results.resize(statements.size());
    return results;
}

CPgResult CPgConnection::runRowByRow(std::string_view sql, const PgParameters& parameters,
                                     const std::function<void(const CPgResult& row)>& takeRow) {
    std::vector<const char*> values;
    for (const std::optional<std::string>& parameter : parameters) {
        values.push_back(parameter ? parameter->c_str() : nullptr);
    }
    const std::string query(sql);
    pg_conn* const owned = connection.get();
    if (!connection) {
        return CPgResult();
    }
    if (libpq().PQsendQueryParams(owned, query.c_str(), static_cast<int>(values.size()), nullptr,
                                  values.data(), nullptr, nullptr, 0) != 1) {
        // libpq copies the connection's error message into this result, so errorText can say why
        // nothing was sent.
        return CPgResult(libpq().PQmakeEmptyPGresult(owned, PGRES_FATAL_ERROR));
    }
    // Takes effect only between the send and the first PQgetResult; without it libpq would gather
    // all the rows in memory first.
    libpq().PQsetSingleRowMode(owned);
    CPgResult last;
    // Read until null, or the connection would still be busy for the next query. Three rows give
    // three calls of takeRow, then a result without rows that is kept as the last. An error midway
    // is kept in its place, after rows already handed over.
    while (PGresult* answer = libpq().PQgetResult(owned)) {
        CPgResult result(answer);
        if (libpq().PQresultStatus(answer) == PGRES_SINGLE_TUPLE) {
            takeRow(result);
        } else {
            last = std::move(result);
        }
    }
    return last;
}

CPgResult CPgConnection::runScript(const char* sql) {
    // PQexec answers with the last statement's result, or with the error that stopped the script.
    // Statements without transaction commands of their own run as a single transaction.
    return connection ? CPgResult(libpq().PQexec(connection.get(), sql)) : CPgResult();
}

bool CPgConnection::takeNotifications(std::vector<std::string>& payloads) {
    if (!isConnected() || libpq().PQconsumeInput(connection.get()) == 0) {
        return false;
    }
    // What was queued is handed over even if the connection turns out broken, so payloads may hold
    // entries when the answer is false.
    takeQueuedNotifications(payloads);
    return libpq().PQstatus(connection.get()) == CONNECTION_OK;
}

void CPgConnection::takeQueuedNotifications(std::vector<std::string>& payloads) {
    if (!connection) {
        return;
    }
    // The server also notifies the session that sent the notification; its process number tells
    // the two apart.
    const int ownBackend = libpq().PQbackendPID(connection.get());
    while (PGnotify* notification = libpq().PQnotifies(connection.get())) {
        // This desk's own changes are in its buses already.
        if (notification->be_pid != ownBackend) {
            payloads.emplace_back(notification->extra);
        }
        libpq().PQfreemem(notification);
    }
}

void CPgConnection::close() {
    // Closing twice does no harm, and later calls behave as on an object that never connected.
    connection.reset();
}

bool isRetryable(const std::string& state) {
    // A serialization failure and a detected deadlock. A lock timeout has another state, 55P03,
    // and is not retried.
    return state == "40001" || state == "40P01";
}

} // namespace store
