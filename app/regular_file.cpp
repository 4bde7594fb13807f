/*
 * Opens a file by name within a folder, checks that it is a regular one and reads it to the end.
 */
#include "app/regular_file.h"

#include "app/file_descriptor.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace app {

FileProblem readRegularFileAt(int folder, const char* name, std::string& content) {
    const CFileDescriptor file(
        openat(folder, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!file.isOpen()) {
        // O_NOFOLLOW makes the open of a link fail with ELOOP.
        return errno == ELOOP ? FileProblem{FileProblem::notRegularFile}
                              : FileProblem::fromErrno(errno);
    }
    struct stat status {};
    // Asked of the open descriptor, not the name, so the file checked is the one read.
    if (fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode)) {
        return {FileProblem::notRegularFile};
    }
    char buffer[65536];
    for (;;) {
        const ssize_t got = read(file.get(), buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            // What was read before the failure stays in content.
            return FileProblem::fromErrno(errno);
        }
        if (got == 0) {
            return {};
        }
        content.append(buffer, static_cast<std::size_t>(got));
    }
}

} // namespace app
