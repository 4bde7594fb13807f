#include "folder_io.h"

#include "folder_names.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>

namespace store {

bool writeAll(int descriptor, std::string_view text) {
    while (!text.empty()) {
        const ssize_t written = write(descriptor, text.data(), text.size());
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            if (written == 0) {
                errno = EIO;
            }
            return false;
        }
        text.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

FileProblem syncFolder() {
    const CFileDescriptor folder(open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder.isOpen()) {
        return FileProblem::fromErrno(errno);
    }
    return syncDescriptor(folder.get());
}

FileProblem syncDescriptor(int descriptor) {
    // File systems that cannot sync a directory answer EINVAL; there is nothing more to do on
    // them.
    if (fsync(descriptor) != 0 && errno != EINVAL) {
        return FileProblem::fromErrno(errno);
    }
    return {};
}

FileProblem copyWhole(int from, int to) {
    int writeError = 0;
    const FileProblem readProblem = readFromStart(from, [&](std::string_view chunk) {
        if (!writeAll(to, chunk)) {
            writeError = errno;
            return false;
        }
        return true;
    });
    return writeError != 0 ? FileProblem::fromErrno(writeError) : readProblem;
}

CFileDescriptor createTemporaryFor(const std::string& fileName, std::string& temporaryName) {
    // mkostemp's own suffix; the sweep at start looks for exactly this shape.
    temporaryName = fileName + std::string(temporaryMark) + std::string(temporaryLetters, 'X');
    return CFileDescriptor(mkostemp(temporaryName.data(), O_CLOEXEC));
}

mode_t modeFromUmask() {
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

} // namespace store
