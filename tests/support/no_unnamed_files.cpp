// Preloaded into a desk: its folder makes no file without a name, as NFS and older kernels answer
// open with O_TMPFILE; or, with TAQUILLA_NO_LINKING set, it makes them but links no file to a new
// name, as some file systems refuse. Every other call goes through as usual.

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

using Openat = int (*)(int, const char*, int, ...);
using Linkat = int (*)(int, const char*, int, const char*, int);

bool linkingRefused() {
    return std::getenv("TAQUILLA_NO_LINKING") != nullptr;
}

mode_t modeOf(int flags, va_list& rest) {
    return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE ? va_arg(rest, mode_t) : 0;
}

} // namespace

extern "C" int openat(int folder, const char* path, int flags, ...) {
    va_list rest;
    va_start(rest, flags);
    const mode_t mode = modeOf(flags, rest);
    va_end(rest);
    if ((flags & O_TMPFILE) == O_TMPFILE && !linkingRefused()) {
        errno = EOPNOTSUPP;
        return -1;
    }
    static const auto real = reinterpret_cast<Openat>(dlsym(RTLD_NEXT, "openat"));
    if (real == nullptr) {
        errno = ENOSYS;
        return -1;
    }
    return real(folder, path, flags, mode);
}

// The same call where files are as large as the ABI allows.
extern "C" int openat64(int folder, const char* path, int flags, ...)
    __attribute__((alias("openat")));

extern "C" int linkat(int fromFolder, const char* from, int toFolder, const char* to, int flags) {
    if (linkingRefused()) {
        errno = EPERM;
        return -1;
    }
    static const auto real = reinterpret_cast<Linkat>(dlsym(RTLD_NEXT, "linkat"));
    if (real == nullptr) {
        errno = ENOSYS;
        return -1;
    }
    return real(fromFolder, from, toFolder, to, flags);
}
