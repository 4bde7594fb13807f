#include "regular_file.h"

#include "file_descriptor.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace store {

FileProblem readRegularFileAt(int folder, const char* name, std::string& content,
                              std::size_t mostBytes) {
    const CFileDescriptor file(
        openat(folder, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!file.isOpen()) {
        return errno == ELOOP ? FileProblem::ofKind(FileProblem::notRegularFile)
                              : FileProblem::fromErrno(errno);
    }
    struct stat status {};
    if (fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode)) {
        return FileProblem::ofKind(FileProblem::notRegularFile);
    }
    char buffer[65536];
    std::size_t taken = 0;
    for (;;) {
        const ssize_t got = read(file.get(), buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            return FileProblem::fromErrno(errno);
        }
        if (got == 0) {
            return {};
        }
        if (static_cast<std::size_t>(got) > mostBytes - taken) {
            return FileProblem::fromErrno(EFBIG);
        }
        taken += static_cast<std::size_t>(got);
        content.append(buffer, static_cast<std::size_t>(got));
    }
}

} // namespace store
