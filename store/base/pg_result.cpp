/*
 * Owns one libpq result and reads its status, errors and fields. An object holding none, as when
 * there was no connection, reads as a failure with no rows and empty texts, so callers need no
 * separate check.
 */
#include "pg_result.h"

#include "libpq_calls.h"

#include <cstdlib>
#include <libpq-fe.h>

namespace store {

std::string firstLineOf(const char* message) {
    const std::string text = message != nullptr ? message : "";
    // Without a line end, find answers npos and substr keeps the whole text.
    return text.substr(0, text.find('\n'));
}

CPgResult::CPgResult(pg_result* owned) : result(owned) {}

void CPgResult::Clear::operator()(pg_result* owned) const {
    libpq().PQclear(owned);
}

bool CPgResult::succeeded() const {
    const ExecStatusType status = result ? libpq().PQresultStatus(result.get()) : PGRES_FATAL_ERROR;
    // Any other status counts as failure, including a single row of runRowByRow and a statement
    // skipped in an aborted pipeline.
    return result && (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK);
}

std::string CPgResult::errorState() const {
    const char* state =
        result ? libpq().PQresultErrorField(result.get(), PG_DIAG_SQLSTATE) : nullptr;
    return state != nullptr ? state : "";
}

std::string CPgResult::errorText() const {
    // The primary message comes without the severity in front. Errors libpq makes itself may lack
    // that field, so its whole message stands in.
    const char* primary =
        result ? libpq().PQresultErrorField(result.get(), PG_DIAG_MESSAGE_PRIMARY) : nullptr;
    return firstLineOf(primary != nullptr ? primary
                       : result           ? libpq().PQresultErrorMessage(result.get())
                                          : "");
}

int CPgResult::rows() const {
    return result ? libpq().PQntuples(result.get()) : 0;
}

bool CPgResult::isNull(int row, int column) const {
    return !result || libpq().PQgetisnull(result.get(), row, column) != 0;
}

std::string CPgResult::text(int row, int column) const {
    // A field the answer lacks reads as empty, as NULL does.
    const char* value = result ? libpq().PQgetvalue(result.get(), row, column) : nullptr;
    if (value == nullptr) {
        return {};
    }
    return {value, static_cast<std::size_t>(libpq().PQgetlength(result.get(), row, column))};
}

long long CPgResult::number(int row, int column) const {
    // NULL reads as 0, which only isNull tells from a real 0; "12.50" gives 12, as parsing stops
    // at the point.
    return std::strtoll(text(row, column).c_str(), nullptr, 10);
}

} // namespace store
