/*
 * Resolves host names on a detached thread, so that a slow resolver does not hold up the caller.
 * The caller starts a lookup, waits for the descriptor to become readable and then takes the
 * result. Thread and caller share one state through shared pointers, with a lock around the result
 * and an eventfd for the wake-up.
 */
#include "host_lookup.h"

#include <csignal>
#include <cstdint>
#include <mutex>
#include <netdb.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <utility>

namespace store {

// What the lookup's thread shares with its caller, freed by whichever lets it go last.
struct HostLookupState {
    explicit HostLookupState(ConninfoHosts asked)
        : hosts(std::move(asked)), done(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
    // Closing waits for the last owner, so the thread can still write to the descriptor after its
    // caller has let go.
    ~HostLookupState() {
        if (done >= 0) {
            close(done);
        }
    }
    HostLookupState(const HostLookupState&) = delete;
    HostLookupState& operator=(const HostLookupState&) = delete;

    const ConninfoHosts hosts;
    const int done;
    // Guards finished and found; hosts and done are const and read without it.
    std::mutex lock;
    bool finished = false;
    std::vector<HostAddresses> found;
};

namespace {

// Asked as libpq asks, so the addresses come in the order it would try them.
HostAddresses lookUpHost(const std::string& name) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    // With one socket type asked for, getaddrinfo does not repeat each address for every type.
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    const int failed = getaddrinfo(name.c_str(), nullptr, &hints, &list);
    HostAddresses found;
    for (const addrinfo* entry = failed == 0 ? list : nullptr; entry != nullptr;
         entry = entry->ai_next) {
        char number[NI_MAXHOST] = {};
        if ((entry->ai_family == AF_INET || entry->ai_family == AF_INET6) &&
            getnameinfo(entry->ai_addr, entry->ai_addrlen, number, sizeof number, nullptr, 0,
                        NI_NUMERICHOST) == 0) {
            found.addresses.emplace_back(number);
        }
    }
    if (list != nullptr) {
        freeaddrinfo(list);
    }
    if (found.addresses.empty()) {
        // The resolver may succeed without a usable address; there is no error code then, so
        // EAI_NONAME supplies the words.
        found.failure = "could not translate host name \"" + name +
                        "\" to address: " + gai_strerror(failed != 0 ? failed : EAI_NONAME);
    }
    return found;
}

void lookUpAll(HostLookupState& shared) {
    std::vector<HostAddresses> found;
    for (const std::string& host : shared.hosts.hosts) {
        // A host that is no name gets an empty entry, which keeps found in step with hosts.
        found.push_back(isHostName(host) ? lookUpHost(host) : HostAddresses{});
    }
    {
        const std::lock_guard<std::mutex> held(shared.lock);
        shared.found = std::move(found);
        shared.finished = true;
    }
    // Written after finished is set, so a caller woken by it finds the result ready. An eventfd
    // takes exactly eight bytes.
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t woken = write(shared.done, &one, sizeof one);
}

} // namespace

// False while an earlier lookup is running, or when the descriptor or the thread cannot be made;
// the earlier state is then kept.
bool CHostLookup::start(const ConninfoHosts& hosts) {
    if (shared) {
        const std::lock_guard<std::mutex> held(shared->lock);
        if (!shared->finished) {
            return false;
        }
    }
    std::shared_ptr<HostLookupState> made = std::make_shared<HostLookupState>(hosts);
    if (made->done < 0) {
        return false;
    }
    // Every signal is the main thread's to take: its waits (a key, the base's socket) are what a
    // signal cuts short. The thread keeps the mask it is made with.
    sigset_t all;
    sigfillset(&all);
    sigset_t before;
    pthread_sigmask(SIG_SETMASK, &all, &before);
    bool started = true;
    try {
        // The thread holds its own copy of the pointer, so the state outlives this object if need
        // be.
        std::thread([made] { lookUpAll(*made); }).detach();
    } catch (const std::system_error&) {
        started = false;
    }
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    if (started) {
        shared = std::move(made);
    }
    return started;
}

// Each successful start brings a new descriptor, so one kept from before is out of date.
int CHostLookup::descriptor() const {
    return shared ? shared->done : -1;
}

std::optional<PgHosts> CHostLookup::take() {
    if (!shared) {
        return std::nullopt;
    }
    const std::lock_guard<std::mutex> held(shared->lock);
    if (!shared->finished) {
        return std::nullopt;
    }
    std::uint64_t count = 0;
    // Resets the count, or the descriptor would stay readable and keep waking the caller. The read
    // does not block, which matters because finished is set just before the thread writes.
    [[maybe_unused]] const ssize_t taken = read(shared->done, &count, sizeof count);
    return hostsWithAddresses(shared->hosts, shared->found);
}

} // namespace store
