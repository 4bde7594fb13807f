#pragma once

#include <libpq-fe.h>
#include <optional>
#include <string>

namespace store {

// The calls of libpq the base makes, each typed by libpq's own header. The library is opened
// only by a run that uses a base, so a folder station never maps it nor what it brings.
struct LibpqCalls {
    decltype(&::PQbackendPID) PQbackendPID;
    decltype(&::PQclear) PQclear;
    decltype(&::PQconnectPoll) PQconnectPoll;
    decltype(&::PQconnectStartParams) PQconnectStartParams;
    decltype(&::PQconnectdbParams) PQconnectdbParams;
    decltype(&::PQconninfoFree) PQconninfoFree;
    decltype(&::PQconninfoParse) PQconninfoParse;
    decltype(&::PQconsumeInput) PQconsumeInput;
    decltype(&::PQenterPipelineMode) PQenterPipelineMode;
    decltype(&::PQerrorMessage) PQerrorMessage;
    decltype(&::PQescapeIdentifier) PQescapeIdentifier;
    decltype(&::PQexec) PQexec;
    decltype(&::PQexecParams) PQexecParams;
    decltype(&::PQexitPipelineMode) PQexitPipelineMode;
    decltype(&::PQfinish) PQfinish;
    decltype(&::PQfreemem) PQfreemem;
    decltype(&::PQgetResult) PQgetResult;
    decltype(&::PQgetisnull) PQgetisnull;
    decltype(&::PQgetlength) PQgetlength;
    decltype(&::PQgetvalue) PQgetvalue;
    decltype(&::PQmakeEmptyPGresult) PQmakeEmptyPGresult;
    decltype(&::PQnotifies) PQnotifies;
    decltype(&::PQntuples) PQntuples;
    decltype(&::PQpipelineSync) PQpipelineSync;
    decltype(&::PQresultErrorField) PQresultErrorField;
    decltype(&::PQresultErrorMessage) PQresultErrorMessage;
    decltype(&::PQresultStatus) PQresultStatus;
    decltype(&::PQsendQueryParams) PQsendQueryParams;
    decltype(&::PQsetNoticeProcessor) PQsetNoticeProcessor;
    decltype(&::PQsetSingleRowMode) PQsetSingleRowMode;
    decltype(&::PQsocket) PQsocket;
    decltype(&::PQstatus) PQstatus;
};

// Every call found, or why not: "no se pudo cargar libpq.so.5: ...".
struct LibpqLoad {
    std::optional<LibpqCalls> calls;
    std::string failure;
};

// Opens the library by its soname alone and finds every call in it; a library that lacks one is
// let go again. One that has them all stays loaded for the rest of the run.
[[nodiscard]] LibpqLoad loadLibpq(const char* soname);

// Whether libpq.so.5 and every call could be loaded, tried at the first ask by any thread and
// never again; libpqFailure() says why not, and is empty when they could.
[[nodiscard]] bool libpqLoaded();
[[nodiscard]] const std::string& libpqFailure();
// The calls, only once libpqLoaded(): a handle libpq made is proof enough, as none exists before.
[[nodiscard]] const LibpqCalls& libpq();

} // namespace store
