#include "file_lock.h"

#include "station_permissions.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace store {

namespace {

// A file deleted in a loop by someone else must not keep the desk here forever.
constexpr int mostTries = 100;

// O_NONBLOCK so that a fifo in its place cannot hang the desk. A lock file this desk makes takes
// the station's permissions, so every clerk opens it as the maker does.
int openLockFile(const std::string& path) {
    constexpr int flags = O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    int descriptor = open(path.c_str(), O_RDWR | flags);
    if (descriptor < 0 && errno == ENOENT) {
        descriptor = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | flags, 0600);
        if (descriptor >= 0) {
            if (const FileProblem problem = CStationPermissions::ofFolder().giveTo(descriptor)) {
                close(descriptor);
                unlink(path.c_str());
                errno = problem.error;
                return -1;
            }
        }
        if (descriptor < 0 && errno == EEXIST) {
            descriptor = open(path.c_str(), O_RDWR | flags);
        }
    }
    if (descriptor >= 0 || (errno != EACCES && errno != EROFS)) {
        return descriptor;
    }
    return open(path.c_str(), O_RDONLY | flags);
}

bool sameFile(const struct stat& one, const struct stat& other) {
    return one.st_dev == other.st_dev && one.st_ino == other.st_ino;
}

} // namespace

CFileLock::CFileLock(const std::string& path, Mode mode) {
    const int operation = (mode == Mode::shared ? LOCK_SH : LOCK_EX) | LOCK_NB;
    for (int tries = 0; tries < mostTries; ++tries) {
        descriptor = CFileDescriptor(openLockFile(path));
        if (!descriptor.isOpen()) {
            // O_NOFOLLOW answers ELOOP for a link, dangling or not.
            failure = errno == ELOOP || errno == EISDIR
                          ? FileProblem::ofKind(FileProblem::notRegularFile)
                          : FileProblem::fromErrno(errno);
            notOpened = true;
            return;
        }
        struct stat locked {};
        if (fstat(descriptor.get(), &locked) != 0 || !S_ISREG(locked.st_mode) ||
            locked.st_nlink > 1) {
            failure = FileProblem::ofKind(FileProblem::notRegularFile);
            descriptor = CFileDescriptor();
            return;
        }
        if (flock(descriptor.get(), operation) != 0) {
            failure = FileProblem::fromErrno(errno);
            descriptor = CFileDescriptor();
            return;
        }
        struct stat atPath {};
        if (lstat(path.c_str(), &atPath) == 0 && sameFile(atPath, locked)) {
            return;
        }
        // Deleted or replaced between the open and the lock: lock what the path names now. A file
        // deleted again every time keeps the last one held rather than refuse the desk: the
        // folder's own lock keeps desks and the new day apart, and the desk's registration says
        // it is open.
        if (tries + 1 == mostTries) {
            return;
        }
    }
}

} // namespace store
