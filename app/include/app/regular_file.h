#pragma once

#include "app/file_problem.h"

#include <string>

namespace app {

// Appends the whole of the file name in folder to content. Only a regular file is read, never
// through a link; O_NONBLOCK keeps a fifo put in its place from holding the open. A file that
// is not there answers the system's ENOENT.
FileProblem readRegularFileAt(int folder, const char* name, std::string& content);

} // namespace app
