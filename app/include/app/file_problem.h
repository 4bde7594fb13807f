#pragma once

#include <string>

namespace app {

// Why a file of the folder could not be read, kept or written. A problem that is not there
// tests false, so `if (const FileProblem problem = storage.save(bus))` reads as it should.
struct FileProblem {
    enum Kind {
        none,
        notRegularFile,   // a link, a folder, a fifo, a device: never read through nor replaced
        damagedNotCopied, // a damaged file no copy could be kept of
        systemError,      // what the C library said, in `error`
    };

    Kind kind = none;
    int error = 0;

    static FileProblem fromErrno(int errorNumber) { return {systemError, errorNumber}; }

    explicit operator bool() const { return kind != none; }
};

// The reason in Spanish for the clerk, as it goes in parentheses after a file name: the common
// causes in the desk's words, the C library's own text for the rest.
std::string reasonText(const FileProblem& problem);

} // namespace app
