#include "printer/print_queue.h"

#include "cups_calls.h"
#include "encoding/printable.h"

#include <cerrno>
#include <cups/cups.h>
#include <memory>
#include <sys/socket.h>

namespace printer {

namespace {

// A clerk with a queue in front notices a second; CUPS on the same machine answers in a few
// milliseconds. A request waits for its answer twice at most (CUPS's "100 Continue", then the
// answer itself), so a CUPS that does not answer holds its caller about a second.
constexpr int connectMilliseconds = 250;
constexpr double answerSeconds = 0.5;

struct HttpClose {
    void operator()(http_t* http) const { cups().httpClose(http); }
};
struct IppDelete {
    void operator()(ipp_t* message) const { cups().ippDelete(message); }
};
using Connection = std::unique_ptr<http_t, HttpClose>;
using Message = std::unique_ptr<ipp_t, IppDelete>;

// CUPS would ask for a password on the terminal the desk draws on; a queue that wants one is a
// queue that cannot be used.
const char* noPassword(const char*, http_t*, const char*, const char*, void*) {
    return nullptr;
}

std::string reasonOf(const std::string& destination, http_t* http) {
    switch (cups().cupsLastError()) {
    case IPP_STATUS_ERROR_NOT_FOUND:
        return "no existe la impresora " + encoding::printableAscii(destination);
    case IPP_STATUS_ERROR_NOT_ACCEPTING_JOBS:
        return "la impresora " + encoding::printableAscii(destination) + " no acepta trabajos";
    default:
        break;
    }
    if (cups().httpError(http) == ETIMEDOUT) {
        return "CUPS no contesto a tiempo";
    }
    return "CUPS: " + encoding::printableAscii(cups().cupsLastErrorString());
}

// Create-Job first, without the document: a queue that does not exist or takes no jobs says so in
// its answer, before any byte of the job is on its way.
int createJob(http_t* http, const std::string& title, const char* uri) {
    ipp_t* request = cups().ippNewRequest(IPP_OP_CREATE_JOB);
    cups().ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
    cups().ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
                        cups().cupsUser());
    cups().ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "job-name", nullptr,
                        title.c_str());
    // cupsDoRequest frees the request.
    const Message response(cups().cupsDoRequest(http, request, "/"));
    if (!response || cups().cupsLastError() > IPP_STATUS_OK_CONFLICTING) {
        return 0;
    }
    ipp_attribute_t* id = cups().ippFindAttribute(response.get(), "job-id", IPP_TAG_INTEGER);
    return id != nullptr ? cups().ippGetInteger(id, 0) : 0;
}

} // namespace

PrintOutcome queueRawJob(const std::string& destination, const std::string& title,
                         std::string_view bytes) {
    if (!cupsLoaded()) {
        return {false, encoding::printableAscii(cupsFailure())};
    }
    cups().cupsSetPasswordCB2(noPassword, nullptr);
    const Connection http(cups().httpConnect2(cups().cupsServer(), cups().ippPort(), nullptr,
                                              AF_UNSPEC, cups().cupsEncryption(), 1,
                                              connectMilliseconds, nullptr));
    if (!http) {
        return {false, "CUPS no responde"};
    }
    cups().httpSetTimeout(http.get(), answerSeconds, nullptr, nullptr);
    char uri[HTTP_MAX_URI];
    cups().httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost",
                            cups().ippPort(), "/printers/%s", destination.c_str());
    const int job = createJob(http.get(), title, uri);
    if (job == 0) {
        return {false, reasonOf(destination, http.get())};
    }
    const char* name = destination.c_str();
    if (cups().cupsStartDocument(http.get(), name, job, title.c_str(), CUPS_FORMAT_RAW, 1) !=
            HTTP_STATUS_CONTINUE ||
        cups().cupsWriteRequestData(http.get(), bytes.data(), bytes.size()) !=
            HTTP_STATUS_CONTINUE ||
        cups().cupsFinishDocument(http.get(), name) > IPP_STATUS_OK_CONFLICTING) {
        PrintOutcome failed{false, reasonOf(destination, http.get())};
        // A job without its document would only wait in the queue for ever.
        cups().cupsCancelJob2(http.get(), name, job, 0);
        return failed;
    }
    return {true, {}};
}

} // namespace printer
