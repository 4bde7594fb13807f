/*
 * Stands between clients and a server on the loopback and can make the clients lose their
 * connections while the server notices nothing. One worker thread polls the listener and both
 * sides of each pair, and copies bytes across. The pairs, the count of cuts and the stop flag are
 * shared with the calling thread under the guard. A byte written to the wake pipe gets the worker
 * out of its poll, so that it sees a cut or the end.
 */
#include "tcp_proxy.h"

#include <arpa/inet.h>
#include <cstdint>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace harness {

namespace {

sockaddr_in loopback(int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    return address;
}

} // namespace

CTcpProxy::CTcpProxy(int port) : serverPort(port) {
    listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Port 0 lets the kernel pick a free port; getsockname then reads back which one.
    sockaddr_in address = loopback(0);
    socklen_t length = sizeof address;
    if (listener < 0 ||
        bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(listener, 16) != 0 ||
        getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
        pipe2(wake, O_CLOEXEC) != 0) {
        throw std::runtime_error("cannot listen on a loopback port for the proxy");
    }
    listeningPort = ntohs(address.sin_port);
    // Started last, as the worker uses the listener and the wake pipe from its first round.
    worker = std::thread([this] { forward(); });
}

CTcpProxy::~CTcpProxy() {
    {
        const std::lock_guard<std::mutex> held(guard);
        stopping = true;
    }
    [[maybe_unused]] const ssize_t woken = write(wake[1], "x", 1);
    // The worker must be gone before the descriptors are closed; after this no lock is needed.
    worker.join();
    for (const Pair& pair : pairs) {
        close(pair.client);
        close(pair.server);
    }
    for (const int server : severed) {
        close(server);
    }
    close(listener);
    close(wake[0]);
    close(wake[1]);
}

void CTcpProxy::cut() {
    const std::lock_guard<std::mutex> held(guard);
    for (const Pair& pair : pairs) {
        // shutdown ends the connection at once, even while the worker's poll still refers to the
        // socket.
        shutdown(pair.client, SHUT_RDWR);
        close(pair.client);
        severed.push_back(pair.server);
    }
    pairs.clear();
    ++cuts;
    [[maybe_unused]] const ssize_t woken = write(wake[1], "x", 1);
}

// One read for each report of poll, as a second could block; what is left over is reported again.
// The inner loop finishes partial writes, so no bytes are dropped between blocks.
bool CTcpProxy::pass(int from, int to) {
    char block[65536];
    const ssize_t got = read(from, block, sizeof block);
    if (got <= 0) {
        return false;
    }
    for (ssize_t sent = 0; sent < got;) {
        const ssize_t wrote = write(to, block + sent, static_cast<std::size_t>(got - sent));
        if (wrote <= 0) {
            return false;
        }
        sent += wrote;
    }
    return true;
}

// Called with the guard held, as it adds to pairs. If the server cannot be reached, the client is
// closed and no pair is made.
void CTcpProxy::accept() {
    const int client = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) {
        return;
    }
    const int server = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_in address = loopback(serverPort);
    if (server < 0 ||
        connect(server, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        close(client);
        if (server >= 0) {
            close(server);
        }
        return;
    }
    pairs.push_back({client, server});
}

void CTcpProxy::forward() {
    for (;;) {
        std::vector<pollfd> watched = {{wake[0], POLLIN, 0}, {listener, POLLIN, 0}};
        std::vector<Pair> now;
        int cutsBefore = 0;
        {
            const std::lock_guard<std::mutex> held(guard);
            if (stopping) {
                return;
            }
            // poll works on a copy, so cut() is not kept waiting for the guard while the worker
            // sleeps.
            now = pairs;
            cutsBefore = cuts;
        }
        for (const Pair& pair : now) {
            watched.push_back({pair.client, POLLIN, 0});
            watched.push_back({pair.server, POLLIN, 0});
        }
        if (poll(watched.data(), watched.size(), -1) < 0) {
            continue;
        }
        const std::lock_guard<std::mutex> held(guard);
        // Emptied before the check below, or the next poll would return at once for the same byte.
        if (watched[0].revents != 0) {
            char drained[64];
            [[maybe_unused]] const ssize_t count = read(wake[0], drained, sizeof drained);
        }
        if (cuts != cutsBefore) {
            // The descriptors polled may be closed, or reused, since.
            continue;
        }
        if (watched[1].revents != 0) {
            accept();
        }
        // Pair number at has its client in watched[2 + 2 * at] and its server right after: pair 1
        // is at 4 and 5. A pair accepted just now is not in the copy, so the numbering holds.
        for (std::size_t at = 0; at < now.size(); ++at) {
            const Pair& pair = now[at];
            const bool fromClient = watched[2 + 2 * at].revents != 0;
            const bool fromServer = watched[3 + 2 * at].revents != 0;
            if ((fromClient && !pass(pair.client, pair.server)) ||
                (fromServer && !pass(pair.server, pair.client))) {
                std::erase_if(pairs, [&](const Pair& kept) { return kept.client == pair.client; });
                close(pair.client);
                close(pair.server);
            }
        }
    }
}

} // namespace harness
