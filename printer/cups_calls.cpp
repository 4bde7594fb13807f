#include "cups_calls.h"

#include <bit>
#include <dlfcn.h>
#include <type_traits>

namespace printer {

namespace {

CupsLoad failedLoad(const char* soname, std::string why) {
    // The loader's own reason starts with the name already, when it could not find the file.
    const std::string named = std::string(soname) + ": ";
    if (why.starts_with(named)) {
        why.erase(0, named.size());
    }
    return {std::nullopt, "no se pudo cargar " + named + why};
}

const CupsLoad& cupsOnce() {
    static const CupsLoad loaded = loadCups("libcups.so.2");
    return loaded;
}

} // namespace

CupsLoad loadCups(const char* soname) {
    void* library = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        const char* why = dlerror();
        return failedLoad(soname, why != nullptr ? why : "");
    }
    CupsCalls calls{};
    const char* missing = nullptr;
    const auto find = [&](const char* name, auto& call) {
        void* symbol = missing == nullptr ? dlsym(library, name) : nullptr;
        missing = missing == nullptr && symbol == nullptr ? name : missing;
        call = std::bit_cast<std::remove_reference_t<decltype(call)>>(symbol);
    };
// The name and the member are one word, so a call is never looked up under another's name.
#define TAQUILLA_FIND(call) find(#call, calls.call)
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
    if (missing != nullptr) {
        dlclose(library);
        return failedLoad(soname, std::string("no tiene ") + missing);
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
    return *cupsOnce().calls;
}

} // namespace printer
