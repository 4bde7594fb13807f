#pragma once

#include "file_descriptor.h"
#include "store/file_problem.h"

#include <string>
#include <string_view>
#include <sys/types.h>

namespace app {

// The low-level steps every file of the folder is written with. Names are relative to the
// working directory and hold no slash, so O_NOFOLLOW guards the whole path.

// Writes all of text, going on after interruptions and short writes.
bool writeAll(int descriptor, std::string_view text);

// Makes the renames and new entries of the working directory survive a crash.
FileProblem syncFolder();

// Creates "<fileName>.tmp-XXXXXX", mode 0600 until the caller sets another; the name it got is
// left in temporaryName. What a run killed meanwhile leaves is swept at the next start.
CFileDescriptor createTemporaryFor(const std::string& fileName, std::string& temporaryName);

// The mode a new file gets from the umask, as open would give it.
mode_t modeFromUmask();

} // namespace app
