#pragma once

#include <unistd.h>
#include <utility>

namespace store {

// Owns one open file descriptor and closes it when it goes.
class CFileDescriptor {
public:
    CFileDescriptor() = default;
    explicit CFileDescriptor(int descriptor) : fd(descriptor) {}
    ~CFileDescriptor() {
        if (fd >= 0) {
            close(fd);
        }
    }
    CFileDescriptor(CFileDescriptor&& other) noexcept : fd(std::exchange(other.fd, -1)) {}
    CFileDescriptor& operator=(CFileDescriptor&& other) noexcept {
        std::swap(fd, other.fd);
        return *this;
    }

    int get() const { return fd; }
    bool isOpen() const { return fd >= 0; }
    // Closes it now, answering whether close reported success (a write error can show only here).
    bool closeNow() { return close(std::exchange(fd, -1)) == 0; }

private:
    int fd = -1;
};

} // namespace store
