#pragma once

#include "store/file_problem.h"

#include <string>
#include <vector>

namespace store {

// The marker "nuevo-dia.pendiente" decides a new day: written once the archive is whole, it holds
// the archive's name, then the files it holds, a line each, and whoever finds it finishes the day.

// Anything by the marker's name, even what cannot be read.
bool markerIsThere();

// Writes the marker whole under a temporary name, then puts it in place, synced.
FileProblem writeMarker(const std::string& archiveName, const std::vector<std::string>& names);

// The archive the marker names, in archiveName as far as it could be read, when it is a finished
// archive holding every file the marker lists; why not, otherwise.
FileProblem markedArchive(std::string& archiveName);

// The day is finished: the marker goes.
FileProblem removeMarker();

// Removes the temporary markers a new day killed before its marker was in place left.
void removeMarkerLeftovers();

} // namespace store
