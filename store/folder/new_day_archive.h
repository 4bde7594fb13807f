#pragma once

#include "file_descriptor.h"
#include "store/file_problem.h"

#include <string>
#include <vector>

namespace store {

// The days a new day put away: "archivo", a folder per day, "AAAA-MM-DD", then ".1", ".2"… when
// that day is archived already. Each is built under a temporary name ".AAAA-MM-DD.tmp-XXXXXX"
// and given its own only when whole and synced.

// "archivo", made a real folder with the station's permissions and group the first time, so the
// next new day, by whichever clerk of the group, can write in it.
CFileDescriptor openArchiveFolder(FileProblem& problem);

// Removes the temporary archives a new day killed before its archive was whole left.
void removeArchiveLeftovers(int archive);

// Puts the files into a new archive of the day, synced, and names it, answered in archiveName
// ("archivo/AAAA-MM-DD.1"); nothing of it is left when it fails.
FileProblem buildArchive(int archive, const std::vector<std::string>& names, const std::string& day,
                         std::string& archiveName);

// Removes the archive just built, under a temporary name first, so that a kill meanwhile leaves
// a leftover the next new day sweeps, never a part of the day under its name.
void takeBackArchive(int archive, const std::string& archiveName, const std::string& day);

// The archived day a marker names, "archivo/<name>", when it is a finished archive of the archive
// folder itself, never a path elsewhere; not open otherwise.
CFileDescriptor openArchivedDay(const std::string& archiveName);

} // namespace store
