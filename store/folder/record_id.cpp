/*
 * Builds an id prefix from the start time, the process id and 64 bits drawn afresh at each call.
 * The bits come from the kernel, or from the clocks when it gives none.
 */
#include "record_id.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <sys/random.h>

namespace store {

namespace {

std::uint64_t randomBits() {
    std::uint64_t bits = 0;
    ssize_t got = -1;
    do {
        got = getrandom(&bits, sizeof bits, 0);
    } while (got < 0 && errno == EINTR);
    if (got == static_cast<ssize_t>(sizeof bits)) {
        return bits;
    }
    // Without the kernel's generator the clocks' nanoseconds still tell two starts apart.
    timespec wall{};
    timespec since{};
    clock_gettime(CLOCK_REALTIME, &wall);
    clock_gettime(CLOCK_MONOTONIC, &since);
    // The shift binds tighter than the XOR: nanoseconds stay below 2^30, so the wall clock's land
    // above bit 31, clear of the monotonic clock's.
    return static_cast<std::uint64_t>(wall.tv_nsec) << 32 ^
           static_cast<std::uint64_t>(since.tv_nsec) ^ static_cast<std::uint64_t>(since.tv_sec);
}

} // namespace

std::string recordIdPrefix(std::time_t start, pid_t pid) {
    // Sixteen hex digits and the ending null; zero padding keeps the width fixed, so 255 gives
    // "00000000000000ff".
    char random[17] = {};
    std::snprintf(random, sizeof random, "%016llx", static_cast<unsigned long long>(randomBits()));
    return std::to_string(static_cast<long long>(start)) + '-' +
           std::to_string(static_cast<long long>(pid)) + '-' + random + '-';
}

} // namespace store
