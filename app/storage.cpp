#include "storage.h"

#include "bus/bus.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <string_view>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr char lockFileName[] = "taquilla.lock";
constexpr char temporaryMark[] = ".tmp-";
constexpr char temporaryPattern[] = "XXXXXX"; // mkstemp's own suffix
constexpr char damagedMark[] = ".damaged";
// A folder holding this many copies of one damaged file needs a person, not another copy.
constexpr int mostDamagedCopies = 1000;

bool writeAll(int descriptor, std::string_view text) {
    while (!text.empty()) {
        const ssize_t written = write(descriptor, text.data(), text.size());
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return false;
        }
        text.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

// Makes the renames and new entries of the working directory survive a crash. File systems
// that cannot sync a directory answer EINVAL; there is nothing more to do on them.
bool syncDirectory() {
    const int directory = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (directory < 0) {
        return false;
    }
    const bool synced = fsync(directory) == 0 || errno == EINVAL;
    return close(directory) == 0 && synced;
}

// A replaced file keeps its mode; a new one gets what the umask allows, as an open would.
mode_t modeFor(const char* fileName) {
    struct stat status {};
    if (stat(fileName, &status) == 0) {
        return status.st_mode & 07777;
    }
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

bool copyBytes(int from, int to) {
    char buffer[4096];
    for (;;) {
        const ssize_t got = read(from, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            return got == 0;
        }
        if (!writeAll(to, std::string_view(buffer, static_cast<std::size_t>(got)))) {
            return false;
        }
    }
}

// Copies an open regular file to the first free name among "<fileName>.damaged",
// "<fileName>.damaged.1", …; O_EXCL keeps every earlier copy. Answers the copy's name, or an
// empty one when no whole, synced copy could be made.
std::string copyToFreeName(int source, const std::string& fileName) {
    for (int number = 0; number < mostDamagedCopies; ++number) {
        std::string copyName = fileName + damagedMark;
        if (number > 0) {
            copyName += '.' + std::to_string(number);
        }
        const int copy = open(copyName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (copy < 0 && errno == EEXIST) {
            continue;
        }
        if (copy < 0) {
            return {};
        }
        bool whole = copyBytes(source, copy) && fsync(copy) == 0;
        whole = close(copy) == 0 && whole;
        if (whole && syncDirectory()) {
            return copyName;
        }
        unlink(copyName.c_str());
        return {};
    }
    return {};
}

std::string keepDamagedCopy(const std::string& fileName) {
    // O_NONBLOCK so that a FIFO in the file's place cannot hang the desk.
    const int source = open(fileName.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (source < 0) {
        return {};
    }
    struct stat status {};
    std::string copyName;
    if (fstat(source, &status) == 0 && S_ISREG(status.st_mode)) {
        copyName = copyToFreeName(source, fileName);
    }
    close(source);
    return copyName;
}

long readPid(int descriptor) {
    char text[32];
    const ssize_t got = pread(descriptor, text, sizeof text, 0);
    long pid = 0;
    if (got > 0) {
        std::from_chars(text, text + got, pid);
    }
    return pid > 0 ? pid : 0;
}

} // namespace

CDeskLock::CDeskLock() {
    descriptor = open(lockFileName, O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (descriptor < 0) {
        return;
    }
    if (flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
        // Only a desk holding the lock has written a pid worth naming.
        if (errno == EWOULDBLOCK) {
            pid = readPid(descriptor);
        }
        return;
    }
    held = true;
    pid = getpid();
    // A pid we fail to write only leaves a refused desk unable to name us.
    if (ftruncate(descriptor, 0) == 0) {
        writeAll(descriptor, std::to_string(pid) + '\n');
    }
}

CDeskLock::~CDeskLock() {
    if (descriptor >= 0) {
        close(descriptor);
    }
}

void CBusStorage::sweepTemporaryFiles(const CBus& bus) {
    DIR* directory = opendir(".");
    if (directory == nullptr) {
        return;
    }
    const std::string prefix = std::string(bus.getFileName()) + temporaryMark;
    const std::size_t length = prefix.size() + sizeof temporaryPattern - 1;
    while (const dirent* entry = readdir(directory)) {
        const std::string_view name = entry->d_name;
        if (name.size() == length && name.starts_with(prefix)) {
            unlink(entry->d_name);
        }
    }
    closedir(directory);
}

bool CBusStorage::exists(const CBus& bus) const {
    struct stat status {};
    return stat(bus.getFileName(), &status) == 0 && S_ISREG(status.st_mode);
}

LoadReport CBusStorage::load(CBus& bus) {
    const std::string fileName = bus.getFileName();
    struct stat status {};
    const bool found = stat(fileName.c_str(), &status) == 0;
    if (!found && errno == ENOENT) {
        return {LoadOutcome::missing, {}};
    }
    if (found && S_ISREG(status.st_mode)) {
        std::ifstream in(fileName, std::ios::binary);
        if (in.is_open() && bus.load(in)) {
            return {LoadOutcome::loaded, {}};
        }
    }
    std::string copyName = keepDamagedCopy(fileName);
    if (copyName.empty()) {
        unpreserved.insert(fileName);
    }
    return {LoadOutcome::damaged, copyName};
}

bool CBusStorage::save(const CBus& bus) {
    const std::string fileName = bus.getFileName();
    if (unpreserved.contains(fileName)) {
        return false;
    }
    std::ostringstream text;
    bus.save(text);
    if (!text) {
        return false;
    }
    std::string temporaryName = fileName + temporaryMark + temporaryPattern;
    const int temporary = mkstemp(temporaryName.data());
    if (temporary < 0) {
        return false;
    }
    bool written = writeAll(temporary, text.view()) &&
                   fchmod(temporary, modeFor(fileName.c_str())) == 0 && fsync(temporary) == 0;
    written = close(temporary) == 0 && written;
    if (!written || rename(temporaryName.c_str(), fileName.c_str()) != 0) {
        unlink(temporaryName.c_str());
        return false;
    }
    // Without the directory synced a crash could still bring back the old file.
    return syncDirectory();
}
