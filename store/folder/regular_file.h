#pragma once

#include "file_descriptor.h"
#include "store/file_problem.h"

#include <cstddef>
#include <limits>
#include <string>
#include <sys/stat.h>

namespace store {

// How the folder store opens and reads what the folder holds: only a regular file, never through
// a link; O_NONBLOCK keeps a fifo put in its place from holding the open.

// Opens the file name in folder to read; status is what it is. Not open, with the reason in
// problem, when it cannot be, or is not a regular file.
CFileDescriptor openRegularFileAt(int folder, const char* name, struct stat& status,
                                  FileProblem& problem);

// Appends up to mostBytes bytes from the file's start to content; more tells whether the file
// holds more than that.
FileProblem readStartOf(int descriptor, std::size_t mostBytes, std::string& content, bool& more);

// Appends the whole of the file name in folder to content. A file that is not there answers the
// system's ENOENT, one larger than mostBytes EFBIG.
FileProblem readRegularFileAt(int folder, const char* name, std::string& content,
                              std::size_t mostBytes = std::numeric_limits<std::size_t>::max());

// Appends up to mostBytes bytes from the start of the file name in folder to content.
FileProblem readStartOfRegularFileAt(int folder, const char* name, std::size_t mostBytes,
                                     std::string& content);

} // namespace store
