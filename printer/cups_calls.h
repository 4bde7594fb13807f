#pragma once

#include <cups/cups.h>
#include <optional>
#include <string>

namespace printer {

// The calls of libcups the queue makes, each typed by CUPS's own header. The library is opened
// only by a run that prints, so a desk without a printer never maps it nor what it brings.
struct CupsCalls {
    decltype(&::cupsCancelJob2) cupsCancelJob2;
    decltype(&::cupsDoRequest) cupsDoRequest;
    decltype(&::cupsEncryption) cupsEncryption;
    decltype(&::cupsFinishDocument) cupsFinishDocument;
    decltype(&::cupsLastError) cupsLastError;
    decltype(&::cupsLastErrorString) cupsLastErrorString;
    decltype(&::cupsServer) cupsServer;
    decltype(&::cupsSetPasswordCB2) cupsSetPasswordCB2;
    decltype(&::cupsStartDocument) cupsStartDocument;
    decltype(&::cupsUser) cupsUser;
    decltype(&::cupsWriteRequestData) cupsWriteRequestData;
    decltype(&::httpAssembleURIf) httpAssembleURIf;
    decltype(&::httpClose) httpClose;
    decltype(&::httpConnect2) httpConnect2;
    decltype(&::httpError) httpError;
    decltype(&::httpSetTimeout) httpSetTimeout;
    decltype(&::ippAddString) ippAddString;
    decltype(&::ippDelete) ippDelete;
    decltype(&::ippFindAttribute) ippFindAttribute;
    decltype(&::ippGetInteger) ippGetInteger;
    decltype(&::ippNewRequest) ippNewRequest;
    decltype(&::ippPort) ippPort;
};

// Every call found, or why not: "no se pudo cargar libcups.so.2: ...".
struct CupsLoad {
    std::optional<CupsCalls> calls;
    std::string failure;
};

// Opens the library by its soname alone and finds every call in it; a library that lacks one is
// let go again. One that has them all stays loaded for the rest of the run.
[[nodiscard]] CupsLoad loadCups(const char* soname);

// Whether libcups.so.2 and every call could be loaded, tried at the first ask by any thread and
// never again; cupsFailure() says why not, and is empty when they could.
[[nodiscard]] bool cupsLoaded();
[[nodiscard]] const std::string& cupsFailure();
// The calls, only once cupsLoaded().
[[nodiscard]] const CupsCalls& cups();

} // namespace printer
