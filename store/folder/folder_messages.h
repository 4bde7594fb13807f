#pragma once

#include "store/file_problem.h"

#include <string>

namespace store {

// What the folder store says when the folder's locks cannot be had.

// One line saying the folder's lock file cannot be opened, and why.
std::string lockUnavailableMessage(const FileProblem& problem);
// One line saying the lock file is a link, a folder or another thing that is not a file.
std::string lockNotRegularMessage();
// One line saying the lock could not be taken, for a reason other than another desk.
std::string lockFailedMessage(const FileProblem& problem);
// One line saying the folder itself could not be locked, another desk keeping it or for another
// reason.
std::string folderLockFailedMessage(const FileProblem& problem);

// One line naming the bus stored with sales for another number of seats than its route has.
std::string capacityChangedMessage(const std::string& busId, const std::string& fileName,
                                   int storedSeats, int routeSeats);

} // namespace store
