#include "folder_io.h"

#include "folder_names.h"
#include "spare_file.h"
#include "station_permissions.h"

#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <utility>

namespace store {

FileProblem readAt(int descriptor, off_t offset, std::span<char> bytes, std::size_t& got) {
    got = 0;
    while (got < bytes.size()) {
        const ssize_t read = pread(descriptor, bytes.data() + got, bytes.size() - got,
                                   offset + static_cast<off_t>(got));
        if (read < 0 && errno == EINTR) {
            continue;
        }
        if (read < 0) {
            return FileProblem::fromErrno(errno);
        }
        if (read == 0) {
            break;
        }
        got += static_cast<std::size_t>(read);
    }
    return {};
}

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

CFileDescriptor openFolderAt(int parent, const char* name, FileProblem& problem) {
    CFileDescriptor folder(openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!folder.isOpen()) {
        // O_NOFOLLOW answers ELOOP for a link, O_DIRECTORY ENOTDIR for anything else.
        problem = errno == ELOOP || errno == ENOTDIR
                      ? FileProblem::ofKind(FileProblem::notRegularFile)
                      : FileProblem::fromErrno(errno);
    }
    return folder;
}

FileProblem namesIn(int folder, const std::function<bool(std::string_view)>& wanted,
                    std::vector<std::string>& names) {
    // A descriptor of its own, as closedir closes it.
    const int listed = folder == AT_FDCWD ? open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)
                                          : fcntl(folder, F_DUPFD_CLOEXEC, 0);
    DIR* entries = listed < 0 ? nullptr : fdopendir(listed);
    if (entries == nullptr) {
        const int error = errno;
        if (listed >= 0) {
            close(listed);
        }
        return FileProblem::fromErrno(error);
    }
    int error = 0;
    for (;;) {
        // Only errno tells the end of the folder from a failed read.
        errno = 0;
        const dirent* entry = readdir(entries);
        if (entry == nullptr) {
            error = errno;
            break;
        }
        if (wanted(entry->d_name)) {
            names.emplace_back(entry->d_name);
        }
    }
    closedir(entries);
    return error != 0 ? FileProblem::fromErrno(error) : FileProblem{};
}

namespace {

// What one copy_file_range is asked for: the kernel copies a day's journal in a few calls.
constexpr std::size_t copyChunk = std::size_t{1} << 30;
// What read and write move at a time where the kernel will not copy.
constexpr std::size_t copyBufferBytes = std::size_t{1} << 20;

// The kernel refuses to copy between these files: across file systems, to a pipe, on an old
// kernel or a file system without the call.
bool copyRefused(int error) {
    return error == EXDEV || error == EINVAL || error == ENOSYS || error == EOPNOTSUPP;
}

// Reads from offset to the end and writes it to to, a large chunk at a time.
FileProblem readAndWriteFrom(int from, off_t offset, int to) {
    // Not zeroed: once the kernel copied it all, the read that finds the end touches none of it.
    const std::unique_ptr<char[]> buffer = std::make_unique_for_overwrite<char[]>(copyBufferBytes);
    for (;;) {
        const ssize_t got = pread(from, buffer.get(), copyBufferBytes, offset);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            return FileProblem::fromErrno(errno);
        }
        if (got == 0) {
            return {};
        }
        if (!writeAll(to, std::string_view(buffer.get(), static_cast<std::size_t>(got)))) {
            return FileProblem::fromErrno(errno);
        }
        offset += got;
    }
}

} // namespace

FileProblem copyWhole(int from, int to) {
    off_t offset = 0;
    for (;;) {
        const ssize_t copied = copy_file_range(from, &offset, to, nullptr, copyChunk, 0);
        if (copied < 0 && errno == EINTR) {
            continue;
        }
        if (copied < 0 && !copyRefused(errno)) {
            return FileProblem::fromErrno(errno);
        }
        // Some file systems answer nothing short of the end; reading finds the true end.
        if (copied <= 0) {
            return readAndWriteFrom(from, offset, to);
        }
    }
}

CFileDescriptor createTemporaryFor(const std::string& fileName, std::string& temporaryName) {
    // mkostemp's own suffix; the sweep at start looks for exactly this shape.
    temporaryName = fileName + std::string(temporaryMark) + std::string(temporaryLetters, 'X');
    return CFileDescriptor(mkostemp(temporaryName.data(), O_CLOEXEC));
}

FileProblem writeUnsyncedTemporaryFor(const std::string& fileName, std::string_view text,
                                      UnsyncedTemporary& temporary, CSpareFile* spare) {
    // Only a regular file is replaced: a link stays a link, pointing where it did.
    mode_t mode = 0;
    struct stat entry {};
    const bool replacing = lstat(fileName.c_str(), &entry) == 0;
    if (replacing) {
        if (!S_ISREG(entry.st_mode)) {
            return FileProblem::ofKind(FileProblem::notRegularFile);
        }
        mode = entry.st_mode & 07777;
    } else if (errno != ENOENT) {
        return FileProblem::fromErrno(errno);
    }
    temporary.name.clear();
    if (replacing && spare != nullptr) {
        temporary.file = spare->take(fileName, mode, entry.st_gid);
    }
    if (temporary.file.isOpen()) {
        if (!writeAll(temporary.file.get(), text)) {
            const FileProblem problem = FileProblem::fromErrno(errno);
            temporary.file = {};
            return problem;
        }
        return {};
    }
    temporary.file = createTemporaryFor(fileName, temporary.name);
    if (!temporary.file.isOpen()) {
        return FileProblem::fromErrno(errno);
    }
    // The new file keeps the group of the one it replaces, so the other clerks of a shared folder
    // can still save it. The group goes first, as a chown clears the set-group-ID bit the mode then
    // gives back; a chown refused when the group is already right is no reason to fail the save.
    const auto keepsGroup = [&](int descriptor) {
        struct stat made {};
        return fchown(descriptor, static_cast<uid_t>(-1), entry.st_gid) == 0 ||
               (fstat(descriptor, &made) == 0 && made.st_gid == entry.st_gid);
    };
    // A new file takes what the station's others have.
    const int file = temporary.file.get();
    FileProblem problem = replacing ? FileProblem{} : CStationPermissions::ofFolder().giveTo(file);
    if (!problem && (!writeAll(file, text) || (replacing && !keepsGroup(file)) ||
                     (replacing && fchmod(file, mode) != 0))) {
        problem = FileProblem::fromErrno(errno);
    }
    if (problem) {
        temporary.file = {};
        unlink(std::exchange(temporary.name, {}).c_str());
    }
    return problem;
}

FileProblem closeTemporary(UnsyncedTemporary& temporary, FileProblem synced) {
    FileProblem problem = std::move(synced);
    if (!temporary.file.closeNow() && !problem) {
        problem = FileProblem::fromErrno(errno);
    }
    if (problem && !temporary.name.empty()) {
        unlink(std::exchange(temporary.name, {}).c_str());
    }
    return problem;
}

FileProblem writeTemporaryFor(const std::string& fileName, std::string_view text,
                              std::string& temporaryName) {
    UnsyncedTemporary temporary;
    if (const FileProblem problem = writeUnsyncedTemporaryFor(fileName, text, temporary)) {
        return problem;
    }
    const FileProblem synced =
        fsync(temporary.file.get()) == 0 ? FileProblem{} : FileProblem::fromErrno(errno);
    const FileProblem problem = closeTemporary(temporary, synced);
    temporaryName = temporary.name;
    return problem;
}

FileProblem placeOver(const std::string& temporaryName, const std::string& fileName) {
    if (rename(temporaryName.c_str(), fileName.c_str()) != 0) {
        const FileProblem problem = FileProblem::fromErrno(errno);
        unlink(temporaryName.c_str());
        return problem;
    }
    return {};
}

FileProblem placeOnceRecorded(UnsyncedTemporary& temporary, const std::string& fileName,
                              const std::function<bool()>& recorded) {
    FileProblem problem =
        fsync(temporary.file.get()) == 0 ? FileProblem{} : FileProblem::fromErrno(errno);
    if (!problem && temporary.name.empty()) {
        problem = nameUnnamed(temporary.file.get(), fileName, temporary.name);
    }
    if (const FileProblem closed = closeTemporary(temporary, problem)) {
        return closed;
    }
    if (!recorded()) {
        unlink(std::exchange(temporary.name, {}).c_str());
        return {};
    }
    return placeOver(temporary.name, fileName);
}

FileProblem replaceWhole(const std::string& fileName, std::string_view text) {
    std::string temporaryName;
    if (const FileProblem problem = writeTemporaryFor(fileName, text, temporaryName)) {
        return problem;
    }
    return placeOver(temporaryName, fileName);
}

mode_t modeFromUmask() {
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

} // namespace store
