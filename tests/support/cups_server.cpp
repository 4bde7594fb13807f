/*
 * Gives printing tests both ends of a print path: a cupsd of their own in a temporary folder, and
 * a TCP listener on loopback that plays the printer and keeps the bytes of each connection as one
 * job. A raw queue made with the listener's port joins the two. The server has to be started
 * before a queue is added or it is frozen, while the environment for clients can be had earlier,
 * as the constructor settles the socket's name. The listener's thread hands its jobs over under a
 * lock and is stopped through a pipe.
 */
#include "cups_server.h"

#include "piped_run.h"

#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <grp.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <pwd.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace harness {

namespace {

constexpr char cupsdProgram[] = "/usr/sbin/cupsd";
constexpr char lpadminProgram[] = "/usr/sbin/lpadmin";

void writeText(const std::filesystem::path& path, const std::string& text) {
    // The temporary stream closes at the end of the statement, so the text is in the file before
    // cupsd is started.
    std::ofstream(path) << text;
}

// Everything the server may touch, and nothing else: its own socket, folders and logs, no
// browsing, no web pages, every local client allowed.
std::string cupsdConf(const std::string& socket) {
    return "Listen " + socket +
           "\n"
           "LogLevel debug\n"
           "Browsing No\n"
           "WebInterface No\n"
           "DefaultAuthType None\n"
           "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
           "<Policy default>\n  <Limit All>\n    Order allow,deny\n    Allow all\n  </Limit>\n"
           "</Policy>\n";
}

// The folders named here are the ones start() makes; a path added in another folder needs that
// folder made there too.
std::string cupsFilesConf(const std::string& folder) {
    return "User lp\n"
           "Group lp\n"
           "ServerRoot " +
           folder + "/conf\nRequestRoot " + folder + "/spool\nTempDir " + folder +
           "/spool/tmp\nCacheDir " + folder + "/cache\nStateDir " + folder + "/state\nAccessLog " +
           folder + "/log/access_log\nErrorLog " + folder + "/log/error_log\nPageLog " + folder +
           "/log/page_log\nPrintcap " + folder + "/state/printcap\nSandboxing Relaxed\n";
}

} // namespace

CPrinterListener::CPrinterListener(Accepting accepting) {
    listening = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The port stays 0, so the kernel picks a free one and getsockname reads it back: listeners of
    // tests running in parallel do not collide.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listening < 0 || bind(listening, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        listen(listening, 1) != 0 ||
        getsockname(listening, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
        pipe2(stopPipe, O_CLOEXEC) != 0) {
        ADD_FAILURE() << "no listener on 127.0.0.1: " << std::strerror(errno);
        return;
    }
    listeningPort = ntohs(address.sin_port);
    // Without the thread the kernel still completes connections, up to the backlog, but nobody
    // reads them: a printer that answers and takes nothing.
    if (accepting == Accepting::yes) {
        server = std::thread([this] { serve(); });
    }
}

CPrinterListener::~CPrinterListener() {
    if (server.joinable()) {
        // The byte wakes serve() from a poll without a time limit. The join comes before the
        // closes, so the thread cannot use a descriptor already closed or given out again.
        const char stop = 0;
        (void)!write(stopPipe[1], &stop, 1);
        server.join();
    }
    for (const int descriptor : {listening, stopPipe[0], stopPipe[1]}) {
        if (descriptor >= 0) {
            close(descriptor);
        }
    }
}

// Returns as soon as count jobs are in, or at the deadline with however many came, so the caller
// has to check the size. Jobs stay in the list: after a first one, wait for 2 to see the next.
std::vector<std::string> CPrinterListener::waitForJobs(std::size_t count, milliseconds deadline) {
    std::unique_lock<std::mutex> held(lock);
    arrived.wait_for(held, deadline, [&] { return jobs.size() >= count; });
    return jobs;
}

void CPrinterListener::serve() {
    int connection = -1;
    std::string job;
    for (;;) {
        // An open connection takes the listener's place in the poll, so jobs are read one at a
        // time and a further client waits in the backlog.
        pollfd watched[2] = {{stopPipe[0], POLLIN, 0},
                             {connection >= 0 ? connection : listening, POLLIN, 0}};
        if (poll(watched, 2, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            break;
        }
        // Looked at before any data, so stopping drops a job still coming in.
        if (watched[0].revents != 0) {
            break;
        }
        if (connection < 0) {
            connection = accept4(listening, nullptr, nullptr, SOCK_CLOEXEC);
            continue;
        }
        char buffer[4096];
        const ssize_t got = read(connection, buffer, sizeof buffer);
        if (got > 0) {
            job.append(buffer, static_cast<std::size_t>(got));
            continue;
        }
        // Zero bytes is the client closing its end, a negative result a read error; either one
        // ends the job, even one with no bytes.
        close(connection);
        connection = -1;
        {
            const std::lock_guard<std::mutex> held(lock);
            jobs.push_back(std::move(job));
        }
        // A moved-from string has no guaranteed content; clearing it starts the next job empty.
        job.clear();
        arrived.notify_all();
    }
    if (connection >= 0) {
        close(connection);
    }
}

CCupsServer::CCupsServer() {
    if (access(cupsdProgram, X_OK) != 0 || access(lpadminProgram, X_OK) != 0) {
        missing = "cupsd or lpadmin is not installed (packages cups-daemon and cups-client)";
    } else if (getuid() == 0 && getpwnam("lp") == nullptr) {
        missing = "there is no user lp to run cupsd as";
    }
    // The folder, and so the socket's name, from the start: a client can be pointed at a server
    // before it runs.
    char name[] = "/tmp/taquilla-cups.XXXXXX";
    // mkdtemp writes the chosen name over the X's, so the array is read only after it succeeds.
    // With a reason already in missing, no folder is made and folder stays empty.
    if (!missing && mkdtemp(name) == nullptr) {
        missing = std::string("no temporary folder: ") + std::strerror(errno);
    } else if (!missing) {
        folder = name;
        socket = folder + "/cups.sock";
    }
}

CCupsServer::~CCupsServer() {
    if (daemon > 0) {
        kill(daemon, SIGTERM);
        // A frozen server takes its SIGTERM only once it runs again.
        kill(daemon, SIGCONT);
        int status = 0;
        // Waits again when a signal interrupts it: the daemon must be gone before its folder is
        // removed, or it could still be writing there.
        while (waitpid(daemon, &status, 0) < 0 && errno == EINTR) {
        }
    }
    if (!folder.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
}

void CCupsServer::start() {
    ASSERT_FALSE(missing) << *missing;
    namespace fs = std::filesystem;
    for (const char* sub : {"conf", "spool", "spool/tmp", "cache", "state", "log"}) {
        fs::create_directories(folder + "/" + sub);
    }
    writeText(folder + "/conf/cupsd.conf", cupsdConf(socket));
    writeText(folder + "/conf/cups-files.conf", cupsFilesConf(folder));
    // Root hands the folder to lp and runs the server as lp; anyone else runs it as themselves.
    uid_t user = getuid();
    gid_t group = getgid();
    if (user == 0) {
        const passwd* lp = getpwnam("lp");
        ASSERT_NE(lp, nullptr);
        user = lp->pw_uid;
        group = lp->pw_gid;
        // mkdtemp leaves the folder to its owner alone; 0755 lets clients of other users reach the
        // socket inside.
        fs::permissions(folder, fs::perms::owner_all | fs::perms::group_read |
                                    fs::perms::group_exec | fs::perms::others_read |
                                    fs::perms::others_exec);
        // The iterator gives what is in the folder but not the folder itself, which is handed over
        // after the loop.
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder)) {
            ASSERT_EQ(lchown(entry.path().c_str(), user, group), 0) << std::strerror(errno);
        }
        ASSERT_EQ(chown(folder.c_str(), user, group), 0) << std::strerror(errno);
    }
    // With -f cupsd stays in the foreground, so the pid from fork remains the server's own, the
    // one that gets the signals and is waited for.
    std::vector<std::string> arguments{cupsdProgram, "-f",
                                       "-c",         folder + "/conf/cupsd.conf",
                                       "-s",         folder + "/conf/cups-files.conf"};
    // Built before the fork, as allocating in the child could wait forever on a lock another
    // thread held. The pointers lead into arguments and environment, which must not change before
    // the exec.
    std::vector<char*> argv = pointersTo(arguments);
    std::vector<std::string> environment = childEnvironment({});
    std::vector<char*> envp = pointersTo(environment);
    daemon = fork();
    ASSERT_GE(daemon, 0) << std::strerror(errno);
    if (daemon == 0) {
        // Groups first and the user last: once it is no longer root, the process may not change
        // its groups.
        if (getuid() == 0 &&
            (setgroups(0, nullptr) != 0 || setgid(group) != 0 || setuid(user) != 0)) {
            _exit(127);
        }
        // It logs to its folder; holding the test's output open would keep a reader of it
        // waiting, and a test that dies must not leave it running.
        const int nothing = open("/dev/null", O_RDWR | O_CLOEXEC);
        // The copies dup2 makes do not carry O_CLOEXEC, so they outlive the exec while the
        // descriptor they came from closes.
        for (const int standard : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
            dup2(nothing, standard);
        }
        // Has to follow setuid, since a change of user or group clears this setting. The signal
        // comes when the thread that forked ends, not just the whole process.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        execChild(folder, argv.data(), envp.data());
    }
    // Up once its socket answers a connection.
    const auto until = std::chrono::steady_clock::now() + defaultDeadline;
    for (;;) {
        const int probe = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // One byte short of the array, so the zeroed address keeps its terminator.
        socket.copy(address.sun_path, sizeof address.sun_path - 1);
        const bool answered =
            connect(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        close(probe);
        if (answered) {
            return;
        }
        int status = 0;
        // waitpid gives 0 while cupsd runs, so a server that ends early fails here at once, with
        // its log, and not at the deadline.
        ASSERT_EQ(waitpid(daemon, &status, WNOHANG), 0) << "cupsd ended:\n" << errorLog();
        ASSERT_LT(std::chrono::steady_clock::now(), until) << "cupsd did not listen:\n"
                                                           << errorLog();
        poll(nullptr, 0, 10);
    }
}

void CCupsServer::addRawQueue(const std::string& name, int port) {
    // lpadmin is itself a client, so the server must be running and not frozen. After -p, -E
    // enables the queue and has it accept jobs; before it, it would ask for encryption.
    const PipedRun run = runPiped(lpadminProgram,
                                  {"-h", socket, "-p", name, "-v",
                                   "socket://127.0.0.1:" + std::to_string(port), "-m", "raw", "-E"},
                                  "", folder);
    ASSERT_TRUE(run.end && run.end->exitCode == 0) << "lpadmin: " << run.errors << "\n"
                                                   << errorLog();
}

void CCupsServer::freeze() {
    // A pid of 0 would make kill stop the test's own process group.
    ASSERT_GT(daemon, 0);
    // The kernel still completes connections to a stopped server's socket, so a client gets
    // through and then waits for an answer.
    ASSERT_EQ(kill(daemon, SIGSTOP), 0) << std::strerror(errno);
}

Environment CCupsServer::clientEnvironment() const {
    return {{"CUPS_SERVER", socket}};
}

std::string CCupsServer::errorLog() const {
    std::string text;
    const int log = open((folder + "/log/error_log").c_str(), O_RDONLY | O_CLOEXEC);
    char buffer[4096];
    // A log that cannot be opened gives an empty text, as this is called while reporting another
    // failure.
    for (ssize_t got = 0; log >= 0 && (got = read(log, buffer, sizeof buffer)) > 0;) {
        text.append(buffer, static_cast<std::size_t>(got));
    }
    if (log >= 0) {
        close(log);
    }
    return text;
}

} // namespace harness
