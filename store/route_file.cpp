#include "store/route_file.h"

#include "encoding/printable.h"
#include "store/file_problem.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace store {

namespace {

// A route file is a page or two; what is far larger is not one.
constexpr std::size_t mostBytes = 64 * 1024;

// Why the file cannot be trusted with the fares, as ssh judges its own configuration: another
// user who may write it could change what the desk charges.
std::optional<std::string> untrusted(const struct stat& status) {
    if (!S_ISREG(status.st_mode)) {
        return "no es un archivo regular";
    }
    if (status.st_uid != 0 && status.st_uid != geteuid()) {
        return "su dueno no es root ni quien lo lee";
    }
    if ((status.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        return "otros usuarios pueden escribirlo (chmod go-w)";
    }
    return std::nullopt;
}

std::string openingReason(int error) {
    switch (error) {
    case ELOOP:
        return "es un enlace; indique el archivo mismo";
    case ENOENT:
        return "no existe";
    default:
        return reasonText(FileProblem::fromErrno(error));
    }
}

// The file's bytes, or why it is refused.
std::optional<std::string> readTrusted(const char* path, std::string& text) {
    // Not through a link, and a fifo or a device neither blocks the open nor is read.
    const int descriptor = open(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (descriptor < 0) {
        return openingReason(errno);
    }
    struct stat status {};
    std::optional<std::string> refusal = fstat(descriptor, &status) != 0
                                             ? reasonText(FileProblem::fromErrno(errno))
                                             : untrusted(status);
    char buffer[4096];
    while (!refusal) {
        const ssize_t count = read(descriptor, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count < 0) {
            refusal = reasonText(FileProblem::fromErrno(errno));
        } else if (count == 0) {
            break;
        } else if (text.size() + static_cast<std::size_t>(count) > mostBytes) {
            refusal = "pasa de 64 KiB: no es un archivo de rutas";
        } else {
            text.append(buffer, static_cast<std::size_t>(count));
        }
    }
    close(descriptor);
    return refusal;
}

} // namespace

std::optional<std::string> loadRouteFile(const char* named) {
    const char* path = named != nullptr ? named : stationRouteFile;
    std::string text;
    if (const std::optional<std::string> refusal = readTrusted(path, text)) {
        if (named == nullptr && *refusal == openingReason(ENOENT)) {
            return std::nullopt;
        }
        return "taquilla: " + encoding::printableAscii(path) + ": " + *refusal;
    }
    const std::variant<std::vector<Route>, RouteFileRefusal> read = routesOfText(text);
    if (const RouteFileRefusal* refusal = std::get_if<RouteFileRefusal>(&read)) {
        return "taquilla: " + encoding::printableAscii(path) + ":" + std::to_string(refusal->line) +
               ": " + encoding::printableAscii(refusal->reason);
    }
    // A file of comments alone, as the package installs it, leaves the compiled routes.
    if (const std::vector<Route>& table = std::get<std::vector<Route>>(read); !table.empty()) {
        useRoutes(table);
    }
    return std::nullopt;
}

} // namespace store
