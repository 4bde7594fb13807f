#pragma once

#include <mutex>
#include <thread>
#include <vector>

namespace harness {

// A loopback listener that forwards every connection to a port of 127.0.0.1, on a thread of its
// own. cut() closes the clients' side of every connection made so far and keeps the server's side
// open without reading it: the client sees its connection gone, the server sees nothing. New
// connections go on being forwarded.
class CTcpProxy {
public:
    explicit CTcpProxy(int serverPort);
    ~CTcpProxy();
    CTcpProxy(const CTcpProxy&) = delete;
    CTcpProxy& operator=(const CTcpProxy&) = delete;

    int port() const { return listeningPort; }
    void cut();

private:
    struct Pair {
        int client;
        int server;
    };

    void forward();
    void accept();
    // Copies what one side has to the other; false once either side is gone.
    static bool pass(int from, int to);

    int serverPort;
    int listener = -1;
    int listeningPort = 0;
    int wake[2] = {-1, -1};
    std::mutex guard;
    std::vector<Pair> pairs;
    std::vector<int> severed;
    int cuts = 0;
    bool stopping = false;
    std::thread worker;
};

} // namespace harness
