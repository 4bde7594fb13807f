#include "new_day_archive.h"

#include "folder_io.h"
#include "folder_names.h"
#include "regular_file.h"
#include "station_permissions.h"

#include <cerrno>
#include <fcntl.h>
#include <string_view>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace store {

namespace {

constexpr int mostArchivesADay = 1000;
constexpr int mostTemporaryNames = 100;

// Removes a folder of regular files and what is in it; a link of that name goes, not its target.
void removeFolder(int parent, const char* name) {
    FileProblem problem;
    const CFileDescriptor folder = openFolderAt(parent, name, problem);
    if (problem) {
        unlinkat(parent, name, 0);
        return;
    }
    std::vector<std::string> entries;
    const auto isEntry = [](std::string_view entry) { return entry != "." && entry != ".."; };
    if (namesIn(folder.get(), isEntry, entries)) {
        return;
    }
    for (const std::string& entry : entries) {
        unlinkat(folder.get(), entry.c_str(), 0);
    }
    unlinkat(parent, name, AT_REMOVEDIR);
}

FileProblem copyInto(int source, int folder, const std::string& name) {
    CFileDescriptor copy(
        openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!copy.isOpen()) {
        return FileProblem::fromErrno(errno);
    }
    if (const FileProblem problem = copyWhole(source, copy.get())) {
        return problem;
    }
    if (const FileProblem problem = CStationPermissions::ofFolder().giveTo(copy.get())) {
        return problem;
    }
    if (fsync(copy.get()) != 0 || !copy.closeNow()) {
        return FileProblem::fromErrno(errno);
    }
    return {};
}

// Puts the file into the archive being built, synced. A bus file is only ever replaced whole,
// so a hard link keeps the old day's bytes; the journal is appended to in place, so it is copied.
// The link itself lasts with the archive's folder sync; only the bytes of a bus file put there by
// hand, never synced, may still be to write, and fdatasync writes just those.
FileProblem archiveFile(const std::string& name, int folder) {
    FileProblem problem;
    struct stat status {};
    const CFileDescriptor source = openRegularFileAt(AT_FDCWD, name.c_str(), status, problem);
    if (problem) {
        return problem;
    }
    if (name == journalFile || linkat(AT_FDCWD, name.c_str(), folder, name.c_str(), 0) != 0) {
        return copyInto(source.get(), folder, name);
    }
    struct stat linked {};
    if (fstatat(folder, name.c_str(), &linked, AT_SYMLINK_NOFOLLOW) != 0 ||
        linked.st_ino != status.st_ino || linked.st_dev != status.st_dev) {
        return FileProblem::ofKind(FileProblem::notRegularFile);
    }
    return fdatasync(source.get()) == 0 ? FileProblem{} : FileProblem::fromErrno(errno);
}

// Gives the finished archive the first free name of the day, never replacing one.
FileProblem nameArchive(int archive, const std::string& temporary, const std::string& day,
                        std::string& archiveName) {
    for (int number = 0; number < mostArchivesADay; ++number) {
        const std::string name = number == 0 ? day : day + '.' + std::to_string(number);
        int result = renameat2(archive, temporary.c_str(), archive, name.c_str(), RENAME_NOREPLACE);
        if (result != 0 && (errno == EINVAL || errno == ENOSYS)) {
            // No RENAME_NOREPLACE here: no other new day runs under the lock, so a look will do.
            struct stat taken {};
            result = fstatat(archive, name.c_str(), &taken, AT_SYMLINK_NOFOLLOW) == 0
                         ? (errno = EEXIST, -1)
                         : renameat(archive, temporary.c_str(), archive, name.c_str());
        }
        if (result == 0) {
            archiveName = std::string(archiveFolder) + '/' + name;
            return {};
        }
        if (errno != EEXIST && errno != ENOTEMPTY) {
            return concerning(FileProblem::fromErrno(errno),
                              std::string(archiveFolder) + '/' + name);
        }
    }
    return concerning(FileProblem::fromErrno(EEXIST), std::string(archiveFolder) + '/' + day);
}

// ".AAAA-MM-DD.tmp-XXXXXX", made inside the archive by its descriptor, as mkdtemp would make it
// through a path; empty with the reason when none could be made.
std::string makeTemporaryArchive(int archive, const std::string& day, FileProblem& problem) {
    static constexpr char letters[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    for (int attempt = 0; attempt < mostTemporaryNames; ++attempt) {
        unsigned char random[6];
        if (getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) {
            problem = FileProblem::fromErrno(errno);
            return {};
        }
        std::string name = '.' + day + std::string(temporaryMark);
        for (const unsigned char byte : random) {
            name += letters[byte % (sizeof letters - 1)];
        }
        if (mkdirat(archive, name.c_str(), 0700) == 0) {
            return name;
        }
        if (errno != EEXIST) {
            problem = FileProblem::fromErrno(errno);
            return {};
        }
    }
    problem = FileProblem::fromErrno(EEXIST);
    return {};
}

} // namespace

CFileDescriptor openArchiveFolder(FileProblem& problem) {
    const bool made = mkdir(archiveFolder, 0700) == 0;
    if (!made && errno != EEXIST) {
        problem = FileProblem::fromErrno(errno);
        return {};
    }
    CFileDescriptor folder = openFolderAt(AT_FDCWD, archiveFolder, problem);
    if (problem) {
        return {};
    }
    // Not synced here: the archive's own sync once a day is in it and the folder's sync that puts
    // the marker in place make it last, and until then nothing in it is needed.
    if (made) {
        problem = CStationPermissions::ofFolder().giveTo(folder.get());
    }
    return folder;
}

void removeArchiveLeftovers(int archive) {
    std::vector<std::string> leftovers;
    const auto isLeftover = [](std::string_view name) {
        return name.starts_with('.') && name.find(temporaryMark) != std::string_view::npos;
    };
    if (namesIn(archive, isLeftover, leftovers)) {
        return;
    }
    for (const std::string& name : leftovers) {
        removeFolder(archive, name.c_str());
    }
}

void takeBackArchive(int archive, const std::string& archiveName, const std::string& day) {
    const std::string name = archiveName.substr(sizeof archiveFolder);
    FileProblem problem;
    const std::string temporary = makeTemporaryArchive(archive, day, problem);
    // A folder renamed over an empty one replaces it.
    if (!temporary.empty() && renameat(archive, name.c_str(), archive, temporary.c_str()) == 0) {
        removeFolder(archive, temporary.c_str());
        return;
    }
    if (!temporary.empty()) {
        unlinkat(archive, temporary.c_str(), AT_REMOVEDIR);
    }
    removeFolder(archive, name.c_str());
}

FileProblem buildArchive(int archive, const std::vector<std::string>& names, const std::string& day,
                         std::string& archiveName) {
    FileProblem made;
    const std::string temporary = makeTemporaryArchive(archive, day, made);
    if (temporary.empty()) {
        return concerning(made, archiveFolder);
    }
    const std::string path = std::string(archiveFolder) + '/' + temporary;
    FileProblem failure;
    {
        FileProblem opened;
        const CFileDescriptor folder = openFolderAt(archive, temporary.c_str(), opened);
        if (opened) {
            failure = concerning(opened, path);
        } else if (const FileProblem problem =
                       CStationPermissions::ofFolder().giveTo(folder.get())) {
            failure = concerning(problem, path);
        }
        for (const std::string& name : names) {
            if (const FileProblem problem =
                    failure ? FileProblem{} : archiveFile(name, folder.get())) {
                failure = concerning(problem, name);
            }
        }
        if (const FileProblem problem = failure ? FileProblem{} : syncDescriptor(folder.get())) {
            failure = concerning(problem, path);
        }
    }
    if (!failure) {
        failure = nameArchive(archive, temporary, day, archiveName);
    }
    if (failure) {
        removeFolder(archive, temporary.c_str());
        return failure;
    }
    if (const FileProblem problem = syncDescriptor(archive)) {
        takeBackArchive(archive, archiveName, day);
        return concerning(problem, archiveFolder);
    }
    return {};
}

CFileDescriptor openArchivedDay(const std::string& archiveName) {
    const std::string prefix = std::string(archiveFolder) + '/';
    const std::string base = archiveName.substr(std::min(archiveName.size(), prefix.size()));
    if (!archiveName.starts_with(prefix) || base.empty() || base.find('/') != std::string::npos ||
        base.starts_with('.')) {
        return {};
    }
    FileProblem problem;
    const CFileDescriptor archive = openFolderAt(AT_FDCWD, archiveFolder, problem);
    return problem ? CFileDescriptor() : openFolderAt(archive.get(), base.c_str(), problem);
}

} // namespace store
