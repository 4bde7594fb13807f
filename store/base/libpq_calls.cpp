/*
 * Opens libpq at run time and fills a table with its functions, so that the base reaches them
 * through pointers. libpqLoaded, libpqFailure and libpq all read one shared result, made at the
 * first ask and kept until the program ends. A caller asks libpqLoaded before it goes through the
 * table.
 */
#include "libpq_calls.h"

#include "store/library_calls.h"

namespace store {

namespace {

// The language initializes the static once even when several threads ask together: the others wait
// for the first. A failed load is kept as well, so a missing library is not searched for again.
const LibpqLoad& libpqOnce() {
    static const LibpqLoad loaded = loadLibpq("libpq.so.5");
    return loaded;
}

} // namespace

LibpqLoad loadLibpq(const char* soname) {
    CLibraryCalls library(soname);
    LibpqCalls calls{};
// The name and the member are one word, so a call is never looked up under another's name.
#define TAQUILLA_FIND(call) library.find(#call, calls.call)
    TAQUILLA_FIND(PQbackendPID);
    TAQUILLA_FIND(PQclear);
    TAQUILLA_FIND(PQconnectPoll);
    TAQUILLA_FIND(PQconnectStartParams);
    TAQUILLA_FIND(PQconnectdbParams);
    TAQUILLA_FIND(PQconninfoFree);
    TAQUILLA_FIND(PQconninfoParse);
    TAQUILLA_FIND(PQconsumeInput);
    TAQUILLA_FIND(PQenterPipelineMode);
    TAQUILLA_FIND(PQerrorMessage);
    TAQUILLA_FIND(PQescapeIdentifier);
    TAQUILLA_FIND(PQexec);
    TAQUILLA_FIND(PQexecParams);
    TAQUILLA_FIND(PQexitPipelineMode);
    TAQUILLA_FIND(PQfinish);
    TAQUILLA_FIND(PQfreemem);
    TAQUILLA_FIND(PQgetResult);
    TAQUILLA_FIND(PQgetisnull);
    TAQUILLA_FIND(PQgetlength);
    TAQUILLA_FIND(PQgetvalue);
    TAQUILLA_FIND(PQmakeEmptyPGresult);
    TAQUILLA_FIND(PQnotifies);
    TAQUILLA_FIND(PQntuples);
    TAQUILLA_FIND(PQpipelineSync);
    TAQUILLA_FIND(PQresultErrorField);
    TAQUILLA_FIND(PQresultErrorMessage);
    TAQUILLA_FIND(PQresultStatus);
    TAQUILLA_FIND(PQsendQueryParams);
    TAQUILLA_FIND(PQsetNoticeProcessor);
    TAQUILLA_FIND(PQsetSingleRowMode);
    TAQUILLA_FIND(PQsocket);
    TAQUILLA_FIND(PQstatus);
#undef TAQUILLA_FIND
    // One missing call refuses the whole table, so no caller can meet a null pointer in it.
    if (!library.foundAll()) {
        return {std::nullopt, library.failure()};
    }
    return {calls, {}};
}

bool libpqLoaded() {
    return libpqOnce().calls.has_value();
}

const std::string& libpqFailure() {
    return libpqOnce().failure;
}

const LibpqCalls& libpq() {
    return *libpqOnce().calls;
}

} // namespace store
