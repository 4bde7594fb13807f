#include "printer/print_queue.h"

#include "encoding/printable.h"

#include <cups/cups.h>
#include <memory>
#include <sys/socket.h>

namespace printer {

namespace {

// A clerk with a queue in front notices a second; CUPS on the same machine answers in a few
// milliseconds.
constexpr int connectMilliseconds = 500;
constexpr double answerSeconds = 1.0;

struct HttpClose {
    void operator()(http_t* http) const { httpClose(http); }
};
struct IppDelete {
    void operator()(ipp_t* message) const { ippDelete(message); }
};
using Connection = std::unique_ptr<http_t, HttpClose>;
using Message = std::unique_ptr<ipp_t, IppDelete>;

// CUPS would ask for a password on the terminal the desk draws on; a queue that wants one is a
// queue that cannot be used.
const char* noPassword(const char*, http_t*, const char*, const char*, void*) {
    return nullptr;
}

std::string reasonOf(const std::string& destination, http_t* http) {
    switch (cupsLastError()) {
    case IPP_STATUS_ERROR_NOT_FOUND:
        return "no existe la impresora " + encoding::printableAscii(destination);
    case IPP_STATUS_ERROR_NOT_ACCEPTING_JOBS:
        return "la impresora " + encoding::printableAscii(destination) + " no acepta trabajos";
    default:
        break;
    }
    if (httpError(http) != 0) {
        return "CUPS no contesto a tiempo";
    }
    return "CUPS: " + encoding::printableAscii(cupsLastErrorString());
}

Message printJobRequest(const std::string& title, const char* uri) {
    Message request(ippNewRequest(IPP_OP_PRINT_JOB));
    ippAddString(request.get(), IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
    ippAddString(request.get(), IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
                 cupsUser());
    ippAddString(request.get(), IPP_TAG_OPERATION, IPP_TAG_NAME, "job-name", nullptr,
                 title.c_str());
    ippAddString(request.get(), IPP_TAG_OPERATION, IPP_TAG_MIMETYPE, "document-format", nullptr,
                 CUPS_FORMAT_RAW);
    return request;
}

} // namespace

PrintOutcome queueRawJob(const std::string& destination, const std::string& title,
                         std::string_view bytes) {
    cupsSetPasswordCB2(noPassword, nullptr);
    const Connection http(httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC,
                                       cupsEncryption(), 1, connectMilliseconds, nullptr));
    if (!http) {
        return {false, "CUPS no responde"};
    }
    httpSetTimeout(http.get(), answerSeconds, nullptr, nullptr);
    const std::string resource = "/printers/" + destination;
    char uri[HTTP_MAX_URI];
    httpAssembleURI(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", ippPort(),
                    resource.c_str());
    const Message request = printJobRequest(title, uri);
    http_status_t status =
        cupsSendRequest(http.get(), request.get(), resource.c_str(), bytes.size());
    if (status == HTTP_STATUS_CONTINUE) {
        status = cupsWriteRequestData(http.get(), bytes.data(), bytes.size());
    }
    if (status != HTTP_STATUS_CONTINUE) {
        return {false, reasonOf(destination, http.get())};
    }
    const Message response(cupsGetResponse(http.get(), resource.c_str()));
    if (!response || cupsLastError() > IPP_STATUS_OK_CONFLICTING) {
        return {false, reasonOf(destination, http.get())};
    }
    return {true, {}};
}

} // namespace printer
