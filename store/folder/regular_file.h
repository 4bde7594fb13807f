#pragma once

#include "store/file_problem.h"

#include <cstddef>
#include <limits>
#include <string>

namespace store {

// Appends the whole of the file name in folder to content. Only a regular file is read, never
// through a link; O_NONBLOCK keeps a fifo put in its place from holding the open. A file that
// is not there answers the system's ENOENT, one larger than mostBytes EFBIG.
FileProblem readRegularFileAt(int folder, const char* name, std::string& content,
                              std::size_t mostBytes = std::numeric_limits<std::size_t>::max());

} // namespace store
