/*
 * Hands a file's lines last first from a buffer that grows towards the front. previous() looks for
 * the LF before the current line and calls readEarlierBlock() while there is none in what is held;
 * a line past the limit goes to skipOverlong(), which drops its bytes and finds only its start.
 * Both move cursor to the start handed, which is the end of the next line. A failed read is kept
 * in failure and stops every later call.
 */
#include "backward_lines.h"

#include "folder_io.h"

#include <algorithm>
#include <cerrno>
#include <unistd.h>

namespace store {

// With both offsets at end the buffer is empty, so the first previous() has to read a block.
CBackwardLines::CBackwardLines(int file, off_t end)
    : descriptor(file), bufferStart(end), cursor(end) {}

bool CBackwardLines::readEarlierBlock() {
    if (bufferStart == 0 || failure) {
        return false;
    }
    const off_t from = std::max<off_t>(0, bufferStart - static_cast<off_t>(blockSize));
    const auto wanted = static_cast<std::size_t>(bufferStart - from);
    // What is left of the line being read stays behind the block, read in place before it.
    buffer.erase(static_cast<std::size_t>(cursor - bufferStart));
    buffer.insert(0, wanted, '\0');
    std::size_t got = 0;
    const FileProblem problem = readAt(descriptor, from, {buffer.data(), wanted}, got);
    if (problem || got != wanted) {
        // A file cut shorter under the reader is a reading that cannot go on.
        failure = problem ? problem : FileProblem::fromErrno(EIO);
        return false;
    }
    bufferStart = from;
    return true;
}

std::optional<BackwardLine> CBackwardLines::previous() {
    if (cursor == 0 || failure) {
        return std::nullopt;
    }
    if (cursor == bufferStart && !readEarlierBlock()) {
        return std::nullopt;
    }
    // For "a\nbc\n" with end 5, textEnd is 4 and the last LF before it is at 1, so "bc" is handed
    // with start 2; the next call starts from 2 and hands "a".
    const off_t lineEnd = cursor;
    const bool ended = buffer[static_cast<std::size_t>(lineEnd - bufferStart) - 1] == '\n';
    const off_t textEnd = ended ? lineEnd - 1 : lineEnd;
    for (;;) {
        const std::string_view held(buffer.data(), static_cast<std::size_t>(textEnd - bufferStart));
        const std::size_t lastBreak = held.rfind('\n');
        if (lastBreak != std::string_view::npos || bufferStart == 0) {
            const off_t start =
                lastBreak == std::string_view::npos ? 0 : bufferStart + lastBreak + 1;
            cursor = start;
            return BackwardLine{held.substr(static_cast<std::size_t>(start - bufferStart)), start,
                                ended, false};
        }
        // Tested only after the search failed, so a block is never added to a line already over
        // the limit.
        if (textEnd - bufferStart > static_cast<off_t>(longestLine)) {
            return skipOverlong(ended);
        }
        if (!readEarlierBlock()) {
            return std::nullopt;
        }
    }
}

std::optional<BackwardLine> CBackwardLines::skipOverlong(bool ended) {
    for (;;) {
        // Nothing of the line is kept: only where it starts is wanted.
        buffer.clear();
        cursor = bufferStart;
        if (bufferStart == 0) {
            return BackwardLine{{}, 0, ended, true};
        }
        if (!readEarlierBlock()) {
            return std::nullopt;
        }
        const std::size_t lastBreak = buffer.rfind('\n');
        if (lastBreak != std::string::npos) {
            cursor = bufferStart + static_cast<off_t>(lastBreak) + 1;
            // The LF before the line stays as the last byte held, as previous() reads it to tell
            // that the next line is ended.
            buffer.erase(lastBreak + 1);
            return BackwardLine{{}, cursor, ended, true};
        }
    }
}

} // namespace store
