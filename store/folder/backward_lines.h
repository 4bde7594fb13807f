#pragma once

#include "store/file_problem.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace store {

// One line of a file, as CBackwardLines hands it.
struct BackwardLine {
    std::string_view text; // without its LF; a CR before the LF stays. Empty when overlong
    off_t start = 0;       // where the line starts in the file
    bool ended = true;     // false: the last line, with no LF after it
    bool overlong = false; // longer than any line worth reading: only its place is handed
};

// Reads a file's lines from an offset back towards its start, a block at a time, so that what
// is wanted from a file's end costs what it reads, however long the file. The descriptor stays
// the caller's; pread leaves its offset alone.
class CBackwardLines {
public:
    static constexpr std::size_t blockSize = 65536;
    // A journal's line is a few hundred bytes; one longer than this is junk, never kept whole.
    static constexpr std::size_t longestLine = 1 << 20;

    // Lines end at LF; the bytes just before end are the last line, ended or not.
    CBackwardLines(int descriptor, off_t end);

    // The line before the one handed last; none at the file's start, or once a read failed. Its
    // text lives until the next call.
    std::optional<BackwardLine> previous();
    // Why the reading stopped before the file's start; no problem when it reached it.
    const FileProblem& problem() const { return failure; }

private:
    // Reads the block before what the buffer holds to its front; false at the file's start or
    // on a failed read.
    bool readEarlierBlock();
    // Skips back past the LF before the end of the overlong line that starts nowhere in reach.
    std::optional<BackwardLine> skipOverlong(bool ended);

    int descriptor;
    std::string buffer; // the file's bytes from bufferStart to cursor
    off_t bufferStart;
    off_t cursor; // where the line handed last starts: the end of the next one
    FileProblem failure;
};

} // namespace store
