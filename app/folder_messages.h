#pragma once

#include "app/file_problem.h"

#include <string>

namespace bus {
class CBus;
} // namespace bus

namespace app {

// The desk's own messages about its files, beyond what the bus screens say.

// "Error al guardar el archivo: ", the file name and why in parentheses, with a line end.
void reportSaveFailure(const bus::CBus& bus, const FileProblem& problem);
void reportSaveFailure(const std::string& fileName, const FileProblem& problem);

// One line naming a damaged bus file and the copy kept of it (empty when no copy could be made),
// then one listing the seats that could not be read, when there are any.
void reportDamagedFile(const bus::CBus& bus, const std::string& copyName);

// One line naming a bus file that cannot be read and why: the bus takes no change this run.
void reportUnusableFile(const bus::CBus& bus, const FileProblem& problem);

// Why a sale or cancellation is not offered on a bus whose file cannot be saved, with a line end.
void reportBusTakesNoChange(const bus::CBus& bus);

// One line saying the folder's lock file cannot be opened, and why.
std::string lockUnavailableMessage(const FileProblem& problem);
// One line saying the lock file is a link, a folder or another thing that is not a file.
std::string lockNotRegularMessage();
// One line saying the lock could not be taken, for a reason other than another desk.
std::string lockFailedMessage(const FileProblem& problem);
// One line saying the folder itself could not be locked, another desk keeping it or for another
// reason.
std::string folderLockFailedMessage(const FileProblem& problem);

} // namespace app
