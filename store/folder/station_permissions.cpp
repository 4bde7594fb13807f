#include "station_permissions.h"

#include "folder_io.h"
#include "folder_names.h"
#include "store/route_table.h"

#include <cerrno>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace store {

CStationPermissions CStationPermissions::ofFolder() {
    for (const Route& route : routes()) {
        const std::string fileName = busFileName(route);
        struct stat status {};
        if (lstat(fileName.c_str(), &status) == 0 && S_ISREG(status.st_mode)) {
            return {status.st_mode & 0666, status.st_gid};
        }
    }
    return {modeFromUmask(), std::nullopt};
}

mode_t CStationPermissions::folderMode() const {
    return bits | ((bits & 0444) >> 2);
}

FileProblem CStationPermissions::giveTo(int descriptor) const {
    struct stat made {};
    if (fstat(descriptor, &made) != 0) {
        return FileProblem::fromErrno(errno);
    }
    const bool isFolder = S_ISDIR(made.st_mode);
    // A folder made in a set-group-ID folder stays one, so what goes into it takes the group too.
    const mode_t mode = isFolder ? folderMode() | (made.st_mode & S_ISGID) : bits;
    // A maker outside the station's group keeps the file in its own: the mode still gives what
    // the bus files give to everyone else.
    if (group && made.st_gid != *group && fchown(descriptor, static_cast<uid_t>(-1), *group) != 0 &&
        errno != EPERM) {
        return FileProblem::fromErrno(errno);
    }
    if (fchmod(descriptor, mode) != 0) {
        return FileProblem::fromErrno(errno);
    }
    return {};
}

} // namespace store
