/*
 * Opens files by name under a folder descriptor and reads them up to a limit, refusing whatever is
 * not a regular file. Both functions that read by name go through the same open and the same
 * bounded read, and differ in whether a file over the limit is an error.
 */
#include "regular_file.h"

#include "folder_io.h"

#include <cerrno>
#include <fcntl.h>
#include <string_view>

namespace store {

CFileDescriptor openRegularFileAt(int folder, const char* name, struct stat& status,
                                  FileProblem& problem) {
    CFileDescriptor file(openat(folder, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!file.isOpen()) {
        // With O_NOFOLLOW, a link as the last part of the name fails with ELOOP, reported like any
        // other entry of the wrong kind.
        problem = errno == ELOOP ? FileProblem::ofKind(FileProblem::notRegularFile)
                                 : FileProblem::fromErrno(errno);
        return file;
    }
    // The type is asked of the open descriptor, not the name, so it holds for the very file that
    // will be read even if the name is replaced meanwhile.
    if (fstat(file.get(), &status) != 0) {
        problem = FileProblem::fromErrno(errno);
        return {};
    }
    if (!S_ISREG(status.st_mode)) {
        problem = FileProblem::ofKind(FileProblem::notRegularFile);
        return {};
    }
    return file;
}

FileProblem readStartOf(int descriptor, std::size_t mostBytes, std::string& content, bool& more) {
    more = false;
    std::size_t taken = 0;
    return readFromStart(descriptor, [&](std::string_view chunk) {
        // With mostBytes 10 and chunks of 8 and 5, the second finds room for 2, appends those,
        // sets more and returns false. A file of exactly 10 bytes leaves more false.
        const std::size_t room = mostBytes - taken;
        more = chunk.size() > room;
        content.append(chunk.substr(0, room));
        taken += std::min(chunk.size(), room);
        return !more;
    });
}

FileProblem readRegularFileAt(int folder, const char* name, std::string& content,
                              std::size_t mostBytes) {
    FileProblem problem;
    struct stat status {};
    const CFileDescriptor file = openRegularFileAt(folder, name, status, problem);
    if (problem) {
        return problem;
    }
    bool more = false;
    if (const FileProblem readProblem = readStartOf(file.get(), mostBytes, content, more)) {
        return readProblem;
    }
    // On EFBIG content has already received the first mostBytes bytes.
    return more ? FileProblem::fromErrno(EFBIG) : FileProblem{};
}

FileProblem readStartOfRegularFileAt(int folder, const char* name, std::size_t mostBytes,
                                     std::string& content) {
    FileProblem problem;
    struct stat status {};
    const CFileDescriptor file = openRegularFileAt(folder, name, status, problem);
    bool more = false;
    // A longer file is no error here, and since more is dropped the caller is not told of the cut.
    return problem ? problem : readStartOf(file.get(), mostBytes, content, more);
}

} // namespace store
