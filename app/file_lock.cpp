#include "app/file_lock.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace app {

namespace {

// O_NONBLOCK so that a fifo in its place cannot hang the desk.
int openLockFile(const std::string& path) {
    constexpr int flags = O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    const int descriptor = open(path.c_str(), O_RDWR | O_CREAT | flags, 0666);
    if (descriptor >= 0 || (errno != EACCES && errno != EROFS)) {
        return descriptor;
    }
    return open(path.c_str(), O_RDONLY | flags);
}

bool sameFile(const struct stat& one, const struct stat& other) {
    return one.st_dev == other.st_dev && one.st_ino == other.st_ino;
}

} // namespace

CFileLock::CFileLock(const std::string& path, Mode mode, bool wait) {
    const int operation = (mode == Mode::shared ? LOCK_SH : LOCK_EX) | (wait ? 0 : LOCK_NB);
    for (;;) {
        descriptor = CFileDescriptor(openLockFile(path));
        if (!descriptor.isOpen()) {
            // O_NOFOLLOW answers ELOOP for a link, dangling or not.
            failure = errno == ELOOP || errno == EISDIR ? FileProblem{FileProblem::notRegularFile}
                                                        : FileProblem::fromErrno(errno);
            notOpened = true;
            return;
        }
        struct stat locked {};
        if (fstat(descriptor.get(), &locked) != 0 || !S_ISREG(locked.st_mode)) {
            failure = {FileProblem::notRegularFile};
            descriptor = CFileDescriptor();
            return;
        }
        int result = flock(descriptor.get(), operation);
        while (result != 0 && errno == EINTR) {
            result = flock(descriptor.get(), operation);
        }
        if (result != 0) {
            failure = FileProblem::fromErrno(errno);
            descriptor = CFileDescriptor();
            return;
        }
        struct stat atPath {};
        if (lstat(path.c_str(), &atPath) == 0 && sameFile(atPath, locked)) {
            return;
        }
        // Deleted or replaced between the open and the lock: lock what the path names now.
    }
}

} // namespace app
