// Preloaded into a desk: one made-up host name is found at 127.0.0.1, slowly while the file named
// by TAQUILLA_SLOW_RESOLVER_MARKER exists, as with a name server out of reach; each slow lookup
// adds a line to that file when it starts. Every other name goes to the real resolver.

#include "slow_resolver.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dlfcn.h>
#include <netdb.h>
#include <unistd.h>

namespace {

using Getaddrinfo = int (*)(const char*, const char*, const addrinfo*, addrinfo**);

Getaddrinfo realGetaddrinfo() {
    static const Getaddrinfo real = reinterpret_cast<Getaddrinfo>(dlsym(RTLD_NEXT, "getaddrinfo"));
    return real;
}

void waitWhileMarked() {
    const char* marker = std::getenv(harness::slowResolverMarkerVariable);
    if (marker == nullptr || access(marker, F_OK) != 0) {
        return;
    }
    if (FILE* told = std::fopen(marker, "a")) {
        std::fputs("lookup\n", told);
        std::fclose(told);
    }
    timespec left{harness::slowResolverSeconds, 0};
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

} // namespace

extern "C" int getaddrinfo(const char* node, const char* service, const addrinfo* hints,
                           addrinfo** found) {
    const Getaddrinfo real = realGetaddrinfo();
    if (real == nullptr) {
        return EAI_SYSTEM;
    }
    if (node == nullptr || std::strcmp(node, harness::slowHostName) != 0) {
        return real(node, service, hints, found);
    }
    waitWhileMarked();
    return real("127.0.0.1", service, hints, found);
}
