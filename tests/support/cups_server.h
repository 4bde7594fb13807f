#pragma once

#include "child_process.h"
#include "terminal.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <sys/types.h>
#include <thread>
#include <vector>

namespace harness {

// A listener on 127.0.0.1 standing in for a receipt printer on its port 9100: it keeps every
// connection's bytes as one job. One that never accepts stands for a printer that hangs.
class CPrinterListener {
public:
    enum class Accepting { yes, never };

    explicit CPrinterListener(Accepting accepting = Accepting::yes);
    ~CPrinterListener();
    CPrinterListener(const CPrinterListener&) = delete;
    CPrinterListener& operator=(const CPrinterListener&) = delete;

    int port() const { return listeningPort; }
    // Waits until count jobs came whole (their connection closed); the jobs so far either way.
    std::vector<std::string> waitForJobs(std::size_t count,
                                         milliseconds deadline = defaultDeadline);

private:
    void serve();

    int listening = -1;
    int stopPipe[2] = {-1, -1};
    int listeningPort = 0;
    std::mutex lock;
    std::condition_variable arrived;
    std::vector<std::string> jobs;
    std::thread server;
};

// A cupsd of the test's own, as the user lp, over a temporary folder that holds its
// configuration, spool, state and logs, listening only on a socket in that folder; stopped and
// removed with the object.
class CCupsServer {
public:
    CCupsServer();
    ~CCupsServer();
    CCupsServer(const CCupsServer&) = delete;
    CCupsServer& operator=(const CCupsServer&) = delete;

    // Why no server could be had (its programs missing); none when one runs.
    const std::optional<std::string>& unavailable() const { return missing; }
    // Starts it; a fatal failure when it does not come up.
    void start();
    // A raw queue to the listener's port; a fatal failure when lpadmin refuses it.
    void addRawQueue(const std::string& name, int port);
    // What a client needs to reach this server and no other.
    Environment clientEnvironment() const;
    // Stops the server where it stands (SIGSTOP): it keeps its socket, and answers no one.
    void freeze();
    // Where the server would listen: with the server stopped, a CUPS that is not running.
    const std::string& socketPath() const { return socket; }
    // The server's error log, for a failure's report.
    std::string errorLog() const;

private:
    std::string folder;
    std::string socket;
    std::optional<std::string> missing;
    pid_t daemon = -1;
};

} // namespace harness
