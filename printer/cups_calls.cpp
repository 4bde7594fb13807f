/*
 * Finds the functions of libcups at run time and hands them out as a table of pointers.
 * cupsLoaded, cupsFailure and cups all read the one result that cupsOnce keeps, so they agree with
 * each other; loadCups itself caches nothing.
 */
#include "cups_calls.h"

#include "store/library_calls.h"

namespace printer {

namespace {

const CupsLoad& cupsOnce() {
    // A local static is initialised once even when threads race for it. The references returned
    // below point into it, so they outlast the call.
    static const CupsLoad loaded = loadCups("libcups.so.2");
    return loaded;
}

} // namespace

CupsLoad loadCups(const char* soname) {
    store::CLibraryCalls library(soname);
    CupsCalls calls{};
// The name and the member are one word, so a call is never looked up under another's name.
#define TAQUILLA_FIND(call) library.find(#call, calls.call)
    TAQUILLA_FIND(cupsCancelJob2);
    TAQUILLA_FIND(cupsDoRequest);
    TAQUILLA_FIND(cupsEncryption);
    TAQUILLA_FIND(cupsFinishDocument);
    TAQUILLA_FIND(cupsLastError);
    TAQUILLA_FIND(cupsLastErrorString);
    TAQUILLA_FIND(cupsServer);
    TAQUILLA_FIND(cupsSetPasswordCB2);
    TAQUILLA_FIND(cupsStartDocument);
    TAQUILLA_FIND(cupsUser);
    TAQUILLA_FIND(cupsWriteRequestData);
    TAQUILLA_FIND(httpAssembleURIf);
    TAQUILLA_FIND(httpClose);
    TAQUILLA_FIND(httpConnect2);
    TAQUILLA_FIND(httpError);
    TAQUILLA_FIND(httpSetTimeout);
    TAQUILLA_FIND(ippAddString);
    TAQUILLA_FIND(ippDelete);
    TAQUILLA_FIND(ippFindAttribute);
    TAQUILLA_FIND(ippGetInteger);
    TAQUILLA_FIND(ippNewRequest);
    TAQUILLA_FIND(ippPort);
#undef TAQUILLA_FIND
    // One check after all the lookups is enough: a single missing call gives up the whole table,
    // so callers never get a partly filled one.
    if (!library.foundAll()) {
        return {std::nullopt, library.failure()};
    }
    return {calls, {}};
}

bool cupsLoaded() {
    return cupsOnce().calls.has_value();
}

const std::string& cupsFailure() {
    return cupsOnce().failure;
}

const CupsCalls& cups() {
    // Dereferencing an empty optional is undefined, hence the need to ask cupsLoaded() first.
    return *cupsOnce().calls;
}

} // namespace printer
