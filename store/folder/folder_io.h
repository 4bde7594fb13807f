#pragma once

#include "file_descriptor.h"
#include "store/file_problem.h"

#include <cerrno>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <unistd.h>
#include <vector>

namespace store {

class CSpareFile;

// The low-level steps every file of the folder is written with. Names are relative to the
// working directory and hold no slash, so O_NOFOLLOW guards the whole path.

// Writes all of text, going on after interruptions and short writes.
bool writeAll(int descriptor, std::string_view text);

// Reads into bytes from offset until it is full or the file ends, going on after interruptions;
// got says how much came.
FileProblem readAt(int descriptor, off_t offset, std::span<char> bytes, std::size_t& got);

// Makes the renames and new entries of the working directory survive a crash.
FileProblem syncFolder();
// The same for an open folder, or a file.
FileProblem syncDescriptor(int descriptor);

// Hands the file's bytes from its start to take, a chunk at a time, until the end or until take
// answers false. pread leaves the descriptor's offset alone for the next reader.
template <typename Take> FileProblem readFromStart(int descriptor, Take take) {
    // Large enough that a day's journal is read in few calls; a bus file takes one.
    char buffer[65536];
    off_t offset = 0;
    for (;;) {
        const ssize_t got = pread(descriptor, buffer, sizeof buffer, offset);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            return FileProblem::fromErrno(errno);
        }
        // A regular file answers short only at its end: no second call to hear nothing.
        if (got == 0 || !take(std::string_view(buffer, static_cast<std::size_t>(got))) ||
            static_cast<std::size_t>(got) < sizeof buffer) {
            return {};
        }
        offset += got;
    }
}

// Opens the folder name in parent to read, never through a link; a link or anything but a folder
// is not one.
CFileDescriptor openFolderAt(int parent, const char* name, FileProblem& problem);

// The names in the open folder that wanted takes, in the order the folder lists them; the
// folder's descriptor stays the caller's.
FileProblem namesIn(int folder, const std::function<bool(std::string_view)>& wanted,
                    std::vector<std::string>& names);

// Writes the whole of from, from its start, to to: copied by the kernel where it will, read and
// written a large chunk at a time where it will not.
FileProblem copyWhole(int from, int to);

// Creates "<fileName>.tmp-XXXXXX", mode 0600 until the caller sets another; the name it got is
// left in temporaryName. What a run killed meanwhile leaves is swept at the next start.
CFileDescriptor createTemporaryFor(const std::string& fileName, std::string& temporaryName);

// A file's next content, written and not yet synced. Its name stays empty while it is a spare
// file, made ahead without one, until placeOnceRecorded names it.
struct UnsyncedTemporary {
    CFileDescriptor file;
    std::string name;
};

// The file's next content, written whole and left open, not yet synced: with the mode and group
// of the file it replaces, or the station's for a new one. A file replaced is written into the
// spare file where one is ready, otherwise under its temporary name. Only a regular file is
// replaced. On failure nothing of it is left.
FileProblem writeUnsyncedTemporaryFor(const std::string& fileName, std::string_view text,
                                      UnsyncedTemporary& temporary, CSpareFile* spare = nullptr);

// Closes what writeUnsyncedTemporaryFor left open, once synced as synced tells; on failure nothing
// of it is left.
FileProblem closeTemporary(UnsyncedTemporary& temporary, FileProblem synced);

// The file's next content, written whole under its temporary name and synced: with the mode and
// group of the file it replaces, or the station's for a new one. Only a regular file is replaced.
// On failure nothing of it is left.
FileProblem writeTemporaryFor(const std::string& fileName, std::string_view text,
                              std::string& temporaryName);

// Renames the written temporary file over fileName; on failure the temporary goes and the old
// file stays as it was.
FileProblem placeOver(const std::string& temporaryName, const std::string& fileName);

// Syncs what writeUnsyncedTemporaryFor left open, names it where it has no name yet (so a name
// never shows a file half written) and closes it; then, once recorded answers that the change it
// holds is in the journal, renames it over fileName. Where it is not put in place nothing of it is
// left; where recorded answers no, it answers no problem of its own, the record's being the
// caller's to tell.
FileProblem placeOnceRecorded(UnsyncedTemporary& temporary, const std::string& fileName,
                              const std::function<bool()>& recorded);

// Replaces the file with text atomically: the temporary file renamed over it. On any failure the
// old file stays as it was. The folder is not synced: the caller knows what a failed sync means.
FileProblem replaceWhole(const std::string& fileName, std::string_view text);

// The mode a new file gets from the umask, as open would give it.
mode_t modeFromUmask();

} // namespace store
