// Preloaded into a desk: right after the rename TAQUILLA_STOP_AT_RENAME counts (1 for the first),
// whichever of the desk's threads makes it, the whole desk stops as SIGSTOP stops it, as an
// operator's ^Z or a debugger would leave it in the middle of a commit. Every other call goes
// through as usual.

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>

namespace {

using Rename = int (*)(const char*, const char*);

std::atomic<long> renamesMade{0};

long stoppingRename() {
    static const long number = [] {
        const char* text = std::getenv("TAQUILLA_STOP_AT_RENAME");
        return text != nullptr ? std::atol(text) : 0L;
    }();
    return number;
}

} // namespace

extern "C" int rename(const char* from, const char* to) {
    static const auto real = reinterpret_cast<Rename>(dlsym(RTLD_NEXT, "rename"));
    if (real == nullptr) {
        errno = ENOSYS;
        return -1;
    }
    const int answer = real(from, to);
    const int error = errno;
    if (++renamesMade == stoppingRename()) {
        raise(SIGSTOP);
    }
    errno = error;
    return answer;
}
