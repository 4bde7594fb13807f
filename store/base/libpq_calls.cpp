#include "libpq_calls.h"

#include <bit>
#include <dlfcn.h>
#include <type_traits>

namespace store {

namespace {

LibpqLoad failedLoad(const char* soname, std::string why) {
    // The loader's own reason starts with the name already, when it could not find the file.
    const std::string named = std::string(soname) + ": ";
    if (why.starts_with(named)) {
        why.erase(0, named.size());
    }
    return {std::nullopt, "no se pudo cargar " + named + why};
}

const LibpqLoad& libpqOnce() {
    static const LibpqLoad loaded = loadLibpq("libpq.so.5");
    return loaded;
}

} // namespace

LibpqLoad loadLibpq(const char* soname) {
    void* library = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        const char* why = dlerror();
        return failedLoad(soname, why != nullptr ? why : "");
    }
    LibpqCalls calls{};
    const char* missing = nullptr;
    const auto find = [&](const char* name, auto& call) {
        void* symbol = missing == nullptr ? dlsym(library, name) : nullptr;
        missing = missing == nullptr && symbol == nullptr ? name : missing;
        call = std::bit_cast<std::remove_reference_t<decltype(call)>>(symbol);
    };
// The name and the member are one word, so a call is never looked up under another's name.
#define TAQUILLA_FIND(call) find(#call, calls.call)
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
    if (missing != nullptr) {
        dlclose(library);
        return failedLoad(soname, std::string("no tiene ") + missing);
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
