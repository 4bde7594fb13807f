/*
 * Walks a print job from its first byte to its last, stepping over each known command by its full
 * length and gathering text until a line feed ends the line. Parameter bytes are therefore not
 * mistaken for text or stray controls. A last line without a line feed is still kept.
 */
#include "escpos_reading.h"

#include "encoding/cp1252.h"

#include <cstddef>

namespace harness {

namespace {

constexpr char escape = 0x1B;
constexpr char groupSeparator = 0x1D;

// Answers 0 past the end, so a job cut off inside a command can be examined without reading
// outside it.
unsigned byteAt(const std::string& job, std::size_t at) {
    return at < job.size() ? static_cast<unsigned char>(job[at]) : 0;
}

} // namespace

EscPosJob readEscPos(const std::string& job) {
    EscPosJob read;
    std::string line;
    std::optional<std::string> storedQr;
    auto endLine = [&] {
        // Measured before the conversion, while one byte is still one character; in UTF-8 an
        // accented letter would count twice.
        read.widestLine = std::max(read.widestLine, static_cast<int>(line.size()));
        read.lines.push_back(encoding::utf8FromCp1252(line));
        line.clear();
    };
    std::size_t at = 0;
    while (at < job.size()) {
        const char byte = job[at];
        // Cleared for whatever comes next, so only a cut that ends the job leaves it set.
        read.cutLast = false;
        if (byte == escape && byteAt(job, at + 1) == '@') {
            read.initialised = read.initialised || at == 0;
            at += 2;
        } else if (byte == escape && byteAt(job, at + 1) == 't') {
            read.codePage = static_cast<int>(byteAt(job, at + 2));
            at += 3;
        } else if (byte == escape && (byteAt(job, at + 1) == 'a' || byteAt(job, at + 1) == 'E')) {
            at += 3;
        } else if (byte == groupSeparator && byteAt(job, at + 1) == 'V') {
            const unsigned mode = byteAt(job, at + 2);
            // Modes 65 and 66 carry one more parameter byte.
            at += mode == 65 || mode == 66 ? 4 : 3;
            read.cutLast = true;
        } else if (byte == groupSeparator && byteAt(job, at + 1) == '(' &&
                   byteAt(job, at + 2) == 'k') {
            // The length comes low byte first: bytes 3 and 1 give 3 + 256 = 259.
            const std::size_t length = byteAt(job, at + 3) + 256 * byteAt(job, at + 4);
            const std::size_t body = at + 5;
            const unsigned function = byteAt(job, body + 1);
            if (function == 0x50 && length >= 3) {
                // Three of the counted bytes precede the data, so a length of 8 stores 5 bytes.
                // They count as a printed code once function 0x51 follows.
                storedQr = job.substr(body + 3, length - 3);
            } else if (function == 0x51 && storedQr) {
                read.qrCodes.push_back(*storedQr);
            }
            at = body + length;
        } else if (byte == '\n') {
            endLine();
            ++at;
        } else {
            const auto code = static_cast<unsigned char>(byte);
            if (code < 0x20 || code == 0x7F) {
                ++read.strayControls;
            } else {
                line += byte;
            }
            ++at;
        }
    }
    if (!line.empty()) {
        endLine();
    }
    return read;
}

} // namespace harness
