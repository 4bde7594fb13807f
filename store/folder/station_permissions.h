#pragma once

#include "store/file_problem.h"

#include <optional>
#include <sys/types.h>

namespace store {

// The permission bits and group of what a desk makes in the station's folder: those of the bus
// files already there, whoever makes the file and whatever their umask, so that every clerk of
// the station's group can go on writing it. In a folder without bus files, what the umask gives,
// as open and mkdir would.
class CStationPermissions {
public:
    // As the folder's bus files have them now.
    static CStationPermissions ofFolder();

    mode_t fileMode() const { return bits; }
    // The file bits with search added wherever reading is given.
    mode_t folderMode() const;

    // Gives a file or folder the desk just made these permissions. The group goes first, as a
    // chown clears the set-group-ID bit that a folder made in a set-group-ID folder keeps.
    FileProblem giveTo(int descriptor) const;

private:
    CStationPermissions(mode_t modeBits, std::optional<gid_t> stationGroup)
        : bits(modeBits), group(stationGroup) {}

    mode_t bits;
    std::optional<gid_t> group; // none in a folder without bus files: the maker's own
};

} // namespace store
