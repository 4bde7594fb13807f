#include "pg_connection.h"

#include <cstdlib>
#include <libpq-fe.h>

namespace store {

namespace {

std::string firstLine(const char* message) {
    std::string text = message != nullptr ? message : "";
    text = text.substr(0, text.find('\n'));
    return text;
}

// libpq writes a server's notices to standard error, which is the clerk's screen: a server
// shutting down would scrawl its warning over the route screen. The desk says itself what the
// clerk must know.
void ignoreNotice(void* unused, const char* message) {
    static_cast<void>(unused);
    static_cast<void>(message);
}

// The connection string expanded first, the window's name after it so that it is always the
// window's.
pg_conn* connectWith(const std::string& conninfo, const std::string& applicationName, bool wait) {
    const char* const keywords[] = {"dbname", "application_name", nullptr};
    const char* const values[] = {conninfo.c_str(), applicationName.c_str(), nullptr};
    pg_conn* made =
        wait ? PQconnectdbParams(keywords, values, 1) : PQconnectStartParams(keywords, values, 1);
    if (made != nullptr) {
        PQsetNoticeProcessor(made, ignoreNotice, nullptr);
    }
    return made;
}

} // namespace

CPgResult::CPgResult(pg_result* owned) : result(owned) {}

void CPgResult::Clear::operator()(pg_result* owned) const {
    PQclear(owned);
}

bool CPgResult::succeeded() const {
    const ExecStatusType status = PQresultStatus(result.get());
    return result && (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK);
}

std::string CPgResult::errorState() const {
    const char* state = result ? PQresultErrorField(result.get(), PG_DIAG_SQLSTATE) : nullptr;
    return state != nullptr ? state : "";
}

std::string CPgResult::errorText() const {
    const char* primary =
        result ? PQresultErrorField(result.get(), PG_DIAG_MESSAGE_PRIMARY) : nullptr;
    return firstLine(primary != nullptr ? primary : PQresultErrorMessage(result.get()));
}

int CPgResult::rows() const {
    return result ? PQntuples(result.get()) : 0;
}

bool CPgResult::isNull(int row, int column) const {
    return PQgetisnull(result.get(), row, column) != 0;
}

std::string CPgResult::text(int row, int column) const {
    return {PQgetvalue(result.get(), row, column),
            static_cast<std::size_t>(PQgetlength(result.get(), row, column))};
}

long long CPgResult::number(int row, int column) const {
    return std::strtoll(PQgetvalue(result.get(), row, column), nullptr, 10);
}

CPgConnection::CPgConnection(const std::string& conninfo, const std::string& applicationName)
    : connection(connectWith(conninfo, applicationName, true)) {}

CPgConnection CPgConnection::startConnecting(const std::string& conninfo,
                                             const std::string& applicationName) {
    CPgConnection started;
    started.connection.reset(connectWith(conninfo, applicationName, false));
    return started;
}

CPgConnection::Progress CPgConnection::continueConnecting() {
    if (!connection || PQstatus(connection.get()) == CONNECTION_BAD) {
        return Progress::failed;
    }
    switch (PQconnectPoll(connection.get())) {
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

void CPgConnection::Finish::operator()(pg_conn* owned) const {
    PQfinish(owned);
}

bool CPgConnection::isOpen() const {
    return connection != nullptr;
}

bool CPgConnection::isConnected() const {
    return connection && PQstatus(connection.get()) == CONNECTION_OK;
}

std::string CPgConnection::errorText() const {
    return connection ? firstLine(PQerrorMessage(connection.get())) : std::string();
}

int CPgConnection::socket() const {
    return connection ? PQsocket(connection.get()) : -1;
}

CPgResult CPgConnection::run(std::string_view sql, const PgParameters& parameters) {
    std::vector<const char*> values;
    values.reserve(parameters.size());
    for (const std::optional<std::string>& parameter : parameters) {
        values.push_back(parameter ? parameter->c_str() : nullptr);
    }
    const std::string query(sql);
    return CPgResult(PQexecParams(connection.get(), query.c_str(), static_cast<int>(values.size()),
                                  nullptr, values.data(), nullptr, nullptr, 0));
}

std::vector<CPgResult> CPgConnection::runTogether(std::span<const PgStatement> statements) {
    std::vector<CPgResult> answers;
    pg_conn* const link = connection.get();
    if (PQenterPipelineMode(link) == 0) {
        return answers;
    }
    bool sent = true;
    for (const PgStatement& statement : statements) {
        std::vector<const char*> values;
        values.reserve(statement.parameters.size());
        for (const std::optional<std::string>& parameter : statement.parameters) {
            values.push_back(parameter ? parameter->c_str() : nullptr);
        }
        sent =
            sent && PQsendQueryParams(link, statement.sql.c_str(), static_cast<int>(values.size()),
                                      nullptr, values.data(), nullptr, nullptr, 0) != 0;
    }
    sent = sent && PQpipelineSync(link) != 0;
    // Each statement's answer, then the end of its answers; then the sync's own.
    while (sent && answers.size() < statements.size() && PQstatus(link) == CONNECTION_OK) {
        pg_result* answer = PQgetResult(link);
        // Where a statement's answer is due, nothing means none will come.
        if (answer == nullptr) {
            break;
        }
        answers.emplace_back(answer);
        while (pg_result* rest = PQgetResult(link)) {
            PQclear(rest);
        }
    }
    while (sent && PQstatus(link) == CONNECTION_OK) {
        pg_result* answer = PQgetResult(link);
        const bool synced = PQresultStatus(answer) == PGRES_PIPELINE_SYNC;
        PQclear(answer);
        if (synced || answer == nullptr) {
            break;
        }
    }
    PQexitPipelineMode(link);
    return answers;
}

CPgResult CPgConnection::runScript(const char* sql) {
    return CPgResult(PQexec(connection.get(), sql));
}

bool CPgConnection::takeNotifications(std::vector<std::string>& payloads) {
    if (!isConnected() || PQconsumeInput(connection.get()) == 0) {
        return false;
    }
    takeQueuedNotifications(payloads);
    return PQstatus(connection.get()) == CONNECTION_OK;
}

void CPgConnection::takeQueuedNotifications(std::vector<std::string>& payloads) {
    if (!connection) {
        return;
    }
    const int ownBackend = PQbackendPID(connection.get());
    while (PGnotify* notification = PQnotifies(connection.get())) {
        // This desk's own changes are in its buses already.
        if (notification->be_pid != ownBackend) {
            payloads.emplace_back(notification->extra);
        }
        PQfreemem(notification);
    }
}

void CPgConnection::close() {
    connection.reset();
}

bool isRetryable(const std::string& state) {
    return state == "40001" || state == "40P01";
}

} // namespace store
