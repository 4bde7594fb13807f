#pragma once

#include <string>
#include <utility>

namespace store {

// Why a file of the folder could not be read, kept or written, and which one. A problem that is
// not there tests false, so `if (const FileProblem problem = storage.save(bus))` reads as it
// should. It is handed back, never left in errno.
struct [[nodiscard]] FileProblem {
    enum Kind {
        none,
        notRegularFile,   // a link, a folder, a fifo, a device: never read through nor replaced
        damagedNotCopied, // a damaged file no copy could be kept of
        systemError,      // what the C library said, in `error`
        baseUnreachable,  // the base could not be reached, or the connection to it broke
        baseRefused,      // the base said no: its words in `reason`
    };

    Kind kind = none;
    int error = 0;
    std::string about; // the file or folder, as messages name it; empty where the caller names it
    std::string reason{}; // baseRefused: what the server said

    static FileProblem ofKind(Kind problemKind, std::string name = {}) {
        return {problemKind, 0, std::move(name)};
    }
    static FileProblem fromErrno(int errorNumber, std::string name = {}) {
        return {systemError, errorNumber, std::move(name)};
    }

    explicit operator bool() const { return kind != none; }
};

// The same problem, said of name.
FileProblem concerning(FileProblem problem, std::string name);

// What the problem is about, as printable ASCII since a name can come from the folder, then the
// reason in parentheses.
std::string describedProblem(const FileProblem& problem);

// The reason in Spanish for the clerk, as it goes in parentheses after a file name: the common
// causes in the desk's words, the C library's own text for the rest.
std::string reasonText(const FileProblem& problem);

} // namespace store
