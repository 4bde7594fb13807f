#include "screen_output.h"

#include <cerrno>
#include <curses.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/types.h>
#include <unistd.h>

namespace console {

namespace {

// Room for the largest screen's update to be read in place; only address space until used.
constexpr std::size_t mappedBytes = 1024 * 1024;

} // namespace

std::unique_ptr<CScreenOutput> CScreenOutput::open() {
    const int memory = memfd_create("taquilla-screen", MFD_CLOEXEC);
    if (memory < 0) {
        return nullptr;
    }
    const int descriptor = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0);
    FILE* stream = descriptor < 0 ? nullptr : fdopen(descriptor, "w");
    if (stream == nullptr) {
        if (descriptor >= 0) {
            ::close(descriptor);
        }
        ::close(memory);
        return nullptr;
    }
    return std::unique_ptr<CScreenOutput>(new CScreenOutput(stream, memory));
}

CScreenOutput::CScreenOutput(FILE* cursesStream, int memoryFile)
    : stream(cursesStream), cursesDescriptor(fileno(cursesStream)), memory(memoryFile) {
    // Where it cannot be mapped, each update is read from the file instead.
    void* map = mmap(nullptr, mappedBytes, PROT_READ, MAP_SHARED, memory, 0);
    if (map != MAP_FAILED) {
        mapped = static_cast<const char*>(map);
        mappedSize = mappedBytes;
    }
}

CScreenOutput::~CScreenOutput() {
    if (mapped != nullptr) {
        munmap(const_cast<char*>(mapped), mappedSize);
    }
    std::fclose(stream);
    ::close(memory);
}

void CScreenOutput::bracketWith(std::string begin, std::string end) {
    beginUpdate = std::move(begin);
    endUpdate = std::move(end);
}

bool CScreenOutput::holdUpdate(std::string& bytes) {
    bytes.clear();
    // Rewound, never truncated: the file keeps its pages, and no update writes past its own
    // size, which a limit on file sizes may hold close.
    if (lseek(memory, 0, SEEK_SET) != 0 || dup2(memory, cursesDescriptor) < 0) {
        return false;
    }
    doupdate();
    // Curses' descriptor is the terminal again before anything else can write to it.
    while (dup2(STDOUT_FILENO, cursesDescriptor) < 0 && errno == EINTR) {
    }
    const off_t end = lseek(memory, 0, SEEK_CUR);
    const std::size_t size = end > 0 ? static_cast<std::size_t>(end) : 0;
    if (size <= mappedSize) {
        bytes.assign(mapped, size);
        return true;
    }
    bytes.resize(size);
    std::size_t read = 0;
    while (read < size) {
        const ssize_t count =
            pread(memory, bytes.data() + read, size - read, static_cast<off_t>(read));
        if (count > 0) {
            read += static_cast<std::size_t>(count);
        } else if (count == 0 || errno != EINTR) {
            break;
        }
    }
    bytes.resize(read);
    return true;
}

void CScreenOutput::passUpdate() {
    writeAll(beginUpdate);
    doupdate();
    writeAll(endUpdate);
}

void CScreenOutput::send(const std::string& bytes) {
    if (bytes.empty()) {
        return;
    }
    outgoing.assign(beginUpdate);
    outgoing.append(bytes);
    outgoing.append(endUpdate);
    writeAll(outgoing);
}

void CScreenOutput::writeAll(const std::string& bytes) {
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t count = write(STDOUT_FILENO, bytes.data() + written, bytes.size() - written);
        if (count > 0) {
            written += static_cast<std::size_t>(count);
        } else if (errno != EINTR) {
            // The terminal is gone; the end of input that follows ends the run.
            return;
        }
    }
}

} // namespace console
