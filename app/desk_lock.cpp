#include "app/desk_lock.h"

#include "folder_io.h"

#include <cerrno>
#include <charconv>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace app {

namespace {

constexpr char lockFileName[] = "taquilla.lock";

long readPid(int descriptor) {
    char text[32];
    const ssize_t got = pread(descriptor, text, sizeof text, 0);
    long pid = 0;
    if (got > 0) {
        std::from_chars(text, text + got, pid);
    }
    return pid > 0 ? pid : 0;
}

// A lock file another user made, or one we may only read, still locks: flock needs no write
// access. O_NONBLOCK so that a fifo in its place cannot hang the desk.
int openLockFile() {
    constexpr int flags = O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    const int descriptor = open(lockFileName, O_RDWR | O_CREAT | flags, 0666);
    if (descriptor >= 0 || (errno != EACCES && errno != EROFS)) {
        return descriptor;
    }
    return open(lockFileName, O_RDONLY | flags);
}

} // namespace

CDeskLock::CDeskLock() {
    descriptor = CFileDescriptor(openLockFile());
    if (!descriptor.isOpen()) {
        // O_NOFOLLOW answers ELOOP for a link, dangling or not.
        if (errno == ELOOP || errno == EISDIR) {
            current = State::notRegularFile;
        } else {
            current = State::cannotOpen;
            failure = FileProblem::fromErrno(errno);
        }
        return;
    }
    struct stat status {};
    if (fstat(descriptor.get(), &status) != 0 || !S_ISREG(status.st_mode)) {
        current = State::notRegularFile;
        return;
    }
    int locked = flock(descriptor.get(), LOCK_EX | LOCK_NB);
    while (locked != 0 && errno == EINTR) {
        locked = flock(descriptor.get(), LOCK_EX | LOCK_NB);
    }
    if (locked != 0) {
        if (errno == EWOULDBLOCK) {
            current = State::heldByAnotherDesk;
            pid = readPid(descriptor.get());
        } else {
            current = State::cannotLock;
            failure = FileProblem::fromErrno(errno);
        }
        return;
    }
    current = State::held;
    pid = getpid();
    // Only a file that is ours alone is written: a hard link to another file, or a file another
    // user made, keeps its bytes. A pid left unwritten only leaves a refused desk unable to name
    // us.
    const bool ownFile = status.st_nlink == 1 && status.st_uid == geteuid();
    if (ownFile && (fcntl(descriptor.get(), F_GETFL) & O_ACCMODE) == O_RDWR) {
        writeOwnPid();
    }
}

void CDeskLock::writeOwnPid() {
    if (ftruncate(descriptor.get(), 0) == 0) {
        writeAll(descriptor.get(), std::to_string(pid) + '\n');
    }
}

} // namespace app
