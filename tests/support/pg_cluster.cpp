/*
 * Runs a throwaway PostgreSQL primary, and a standby on request, inside one temporary folder,
 * using the installed server programs to manage them and libpq to query them. start() has to
 * succeed before the other steps: it makes the data folder the standby is copied from. A step that
 * fails answers false or nullopt and leaves its reason in lastProblem. Queries and conninfo()
 * follow the writable pointer, which promoteStandby() moves to the standby. PostgreSQL refuses to
 * run as root, so under root the programs are run as postgres and the folders are handed to that
 * user.
 */
#include "pg_cluster.h"

#include "piped_run.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sstream>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace harness {

namespace {

namespace fs = std::filesystem;

// Names both the system user the server runs as under root and the database superuser that initdb
// creates.
constexpr const char* serverUser = "postgres";
constexpr const char* serverPrograms[] = {"initdb", "pg_ctl", "pg_basebackup", "postgres"};
// Longer than the 60 seconds pg_ctl is given to start a server, so pg_ctl gives up first and its
// own message is reported.
constexpr milliseconds programDeadline{120000};

bool holdsServerPrograms(const fs::path& folder) {
    return std::all_of(std::begin(serverPrograms), std::end(serverPrograms), [&](const char* name) {
        return access((folder / name).c_str(), X_OK) == 0;
    });
}

// The major version of /usr/lib/postgresql/<version>/bin, for the newest first.
int versionOf(const fs::path& binFolder) {
    // /usr/lib/postgresql/16/bin gives 16. Compared as numbers, 16 comes before 9, which text
    // order would reverse; a folder name that is no number gives 0 and sorts last.
    return std::atoi(binFolder.parent_path().filename().c_str());
}

// Debian keeps each major version's server programs apart, off the PATH: TAQUILLA_PG_BIN's
// folder alone when it is set, else pg_config's first, as it belongs to the libpq the desk is
// built with, then the newest installed, then PATH.
std::optional<fs::path> serverProgramFolder() {
    std::vector<fs::path> candidates;
    // A folder named is the only one looked in: how a machine without the programs is tried.
    if (const char* chosen = std::getenv("TAQUILLA_PG_BIN")) {
        return holdsServerPrograms(chosen) ? std::optional<fs::path>(chosen) : std::nullopt;
    }
    if (FILE* pgConfig = popen("pg_config --bindir 2>/dev/null", "r")) {
        char line[4096] = {};
        // When pg_config is not installed the shell prints nothing to this pipe, so no candidate
        // is added.
        if (std::fgets(line, sizeof line, pgConfig) != nullptr) {
            std::string folder = line;
            folder.erase(folder.find_last_not_of("\r\n") + 1);
            candidates.emplace_back(folder);
        }
        pclose(pgConfig);
    }
    std::vector<fs::path> installed;
    std::error_code error;
    // With the error code given, a folder that does not exist yields an empty loop instead of an
    // exception.
    for (const fs::directory_entry& entry : fs::directory_iterator("/usr/lib/postgresql", error)) {
        installed.push_back(entry.path() / "bin");
    }
    std::sort(installed.begin(), installed.end(), [](const fs::path& one, const fs::path& other) {
        return versionOf(one) > versionOf(other);
    });
    candidates.insert(candidates.end(), installed.begin(), installed.end());
    if (const char* path = std::getenv("PATH")) {
        std::string rest = path;
        // "/a:/b" gives "/a", then "/b", and ends with at one past the size. Empty pieces, as from
        // a trailing colon, are passed over in the search below.
        for (std::size_t at = 0; at <= rest.size();) {
            const std::size_t end = std::min(rest.find(':', at), rest.size());
            candidates.emplace_back(rest.substr(at, end - at));
            at = end + 1;
        }
    }
    for (const fs::path& candidate : candidates) {
        if (!candidate.empty() && holdsServerPrograms(candidate)) {
            return candidate;
        }
    }
    return std::nullopt;
}

bool runsAsRoot() {
    return geteuid() == 0;
}

// A port nobody listens on now; the server takes it a moment later.
int freeLoopbackPort() {
    const int probe = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = 0;
    // The address still has port 0, which makes the kernel pick a free one; getsockname then tells
    // which. A failure leaves the answer at 0.
    if (probe >= 0 && bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
        port = ntohs(address.sin_port);
    }
    if (probe >= 0) {
        close(probe);
    }
    return port;
}

void appendTo(const std::string& file, const std::string& text) {
    std::ofstream out(file, std::ios::app);
    out << text;
}

// Keeps the last 2000 bytes, where a failed start leaves its reason; a log that was not written
// reads as empty.
std::string tailOf(const std::string& file) {
    std::ifstream in(file);
    std::ostringstream read;
    read << in.rdbuf();
    const std::string text = read.str();
    return text.size() > 2000 ? text.substr(text.size() - 2000) : text;
}

} // namespace

std::optional<std::string> CPgCluster::missingPrograms() {
    if (!serverProgramFolder()) {
        return "no PostgreSQL server programs (initdb, pg_ctl, pg_basebackup, postgres) were "
               "found in pg_config --bindir, /usr/lib/postgresql/*/bin or PATH: install "
               "postgresql";
    }
    // Under root the server needs another user to run as, and the next check looks for the program
    // that switches to it.
    if (runsAsRoot() && getpwnam(serverUser) == nullptr) {
        return "running as root, and there is no user postgres to run the server as";
    }
    if (runsAsRoot() && access("/usr/sbin/runuser", X_OK) != 0 &&
        access("/sbin/runuser", X_OK) != 0) {
        return "running as root, and there is no runuser to run the server as postgres";
    }
    return std::nullopt;
}

CPgCluster::CPgCluster() {
    std::string pattern = (fs::temp_directory_path() / "taquilla-pg-XXXXXX").string();
    // mkdtemp writes the name it chose over the Xs in pattern and makes the folder for its owner
    // alone.
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("cannot make a temporary directory for the server");
    }
    folder = pattern;
    socketFolder = folder + "/socket";
    fs::create_directory(socketFolder);
    // Port 0 marks a server not yet configured; startServer() picks the port on its first start.
    primary = {folder + "/primary", folder + "/primary.log", 0, false};
    standby = {folder + "/standby", folder + "/standby.log", 0, false};
    if (runsAsRoot()) {
        if (const passwd* user = getpwnam(serverUser)) {
            for (const std::string& path : {folder, socketFolder}) {
                // Without this postgres could not enter the folder. A failure is left in
                // lastProblem, which makes start() refuse at once.
                if (chown(path.c_str(), user->pw_uid, user->pw_gid) != 0) {
                    lastProblem = "cannot give " + path + " to postgres";
                }
            }
        }
    }
}

CPgCluster::~CPgCluster() {
    // Both servers are stopped before their files are removed; stopServer() does nothing for one
    // that is not running.
    stopServer(standby);
    stopServer(primary);
    std::error_code ignored;
    fs::remove_all(folder, ignored);
}

bool CPgCluster::runProgram(const std::string& name, const std::vector<std::string>& args) {
    const std::optional<fs::path> programs = serverProgramFolder();
    if (!programs) {
        // Has a value here, because a missing program folder is the first thing missingPrograms()
        // reports.
        lastProblem = *missingPrograms();
        return false;
    }
    const std::string program = (*programs / name).string();
    std::vector<std::string> line;
    if (runsAsRoot()) {
        // The command becomes runuser -u postgres -- program args; the "--" keeps runuser from
        // taking the program's own options, such as -D, for its own.
        line = {"-u", serverUser, "--", program};
    }
    line.insert(line.end(), args.begin(), args.end());
    const PipedRun run = runsAsRoot() ? runPiped("runuser", line, "", folder, {}, programDeadline)
                                      : runPiped(program, line, "", folder, {}, programDeadline);
    // A run without an end is treated as a failure, like one with a status other than 0.
    if (run.end && run.end->exitCode == 0) {
        return true;
    }
    lastProblem = name + " failed: " + run.output + run.errors;
    return false;
}

bool CPgCluster::startServer(Server& server) {
    // Done on the first start alone, so a restarted server keeps its port and connection strings
    // handed out earlier still lead to it.
    if (server.port == 0) {
        server.port = freeLoopbackPort();
        appendTo(server.data + "/postgresql.conf",
                 "port = " + std::to_string(server.port) +
                     "\nlisten_addresses = '127.0.0.1'\nunix_socket_directories = '" +
                     socketFolder + "'\n");
    }
    server.running =
        runProgram("pg_ctl", {"-D", server.data, "-l", server.log, "-w", "-t", "60", "start"});
    if (!server.running) {
        // pg_ctl says little about why a server did not start; the server's own log does.
        lastProblem += tailOf(server.log);
    }
    return server.running;
}

bool CPgCluster::stopServer(Server& server) {
    if (!server.running) {
        return true;
    }
    // Immediate mode skips the shutdown checkpoint, so the next start goes through crash recovery.
    // If pg_ctl fails, running stays true and the destructor tries again.
    server.running = !runProgram("pg_ctl", {"-D", server.data, "-m", "immediate", "-w", "stop"});
    return !server.running;
}

bool CPgCluster::start() {
    // A problem left by the constructor would make the programs fail later with a less direct
    // message.
    if (!lastProblem.empty()) {
        return false;
    }
    // With trust authentication a connection needs no password, so the connection strings name
    // just a user.
    if (!runProgram("initdb", {"-D", primary.data, "-U", serverUser, "--auth=trust", "-E", "UTF8",
                               "--no-locale", "--no-sync"})) {
        return false;
    }
    // Nothing of a test's server must outlive a crash of the machine, so nothing is synced; the
    // standby connects over the socket.
    appendTo(primary.data + "/postgresql.conf",
             "fsync = off\nfull_page_writes = off\nmax_connections = 200\n"
             "wal_level = replica\nmax_wal_senders = 4\n");
    // The server must be up before the database can be made; a failure of either fails the start.
    return startServer(primary) && execute("CREATE DATABASE taquilla");
}

bool CPgCluster::stopImmediately() {
    return stopServer(primary);
}

bool CPgCluster::startAgain() {
    return startServer(primary);
}

bool CPgCluster::startStandby(bool synchronous) {
    // Needs the primary running, as the copy is made over a connection to it. -R writes the
    // settings that make the copy start as a standby of that primary.
    if (!runProgram("pg_basebackup",
                    {"-D", standby.data, "-R", "-X", "stream", "-c", "fast", "-h", socketFolder,
                     "-p", std::to_string(primary.port), "-U", serverUser, "--no-sync"})) {
        return false;
    }
    // The copy carries the primary's port; the standby gets a port of its own.
    appendTo(standby.data + "/postgresql.conf", "\ncluster_name = 'standby'\n");
    // startServer() appends the new port after the copied one, and PostgreSQL takes the last value
    // given for a setting.
    if (!startServer(standby)) {
        return false;
    }
    if (synchronous) {
        // The name matches the standby's cluster_name, which it gives when it connects to the
        // primary. It is set after the standby has started, since commits would otherwise wait for
        // a standby that is not there. ALTER SYSTEM cannot run inside a transaction block, so the
        // reload is a call of its own.
        return execute("ALTER SYSTEM SET synchronous_standby_names = 'standby'") &&
               execute("SELECT pg_reload_conf()");
    }
    return true;
}

bool CPgCluster::promoteStandby() {
    if (!runProgram("pg_ctl", {"-D", standby.data, "-w", "promote"})) {
        return false;
    }
    // Moved after pg_ctl has waited for the promotion, so a failed one leaves queries on the
    // former server. The old primary is not stopped here.
    writable = &standby;
    return true;
}

std::string CPgCluster::conninfoOf(const Server& server, const std::string& user) const {
    // A folder as host makes libpq use the Unix socket in it. The socket's file name holds the
    // port, so both servers can share the folder.
    return "host=" + socketFolder + " port=" + std::to_string(server.port) +
           " dbname=taquilla user=" + user;
}

std::string CPgCluster::conninfo(const std::string& user) const {
    return conninfoOf(*writable, user);
}

std::string CPgCluster::standbyConninfo(const std::string& user) const {
    return conninfoOf(standby, user);
}

std::string CPgCluster::failoverConninfo() const {
    // libpq pairs hosts with ports in order and tries them in turn: the primary first, then the
    // standby. The read-write demand passes over a standby not yet promoted. startStandby() must
    // have run, or the second port is still 0.
    return "host=" + socketFolder + "," + socketFolder + " port=" + std::to_string(primary.port) +
           "," + std::to_string(standby.port) +
           " dbname=taquilla user=postgres target_session_attrs=read-write connect_timeout=2";
}

std::optional<std::vector<std::vector<std::string>>> CPgCluster::query(const std::string& sql,
                                                                       const std::string& user) {
    return queryOn(*writable, sql, user);
}

bool CPgCluster::executeOnStandby(const std::string& sql) {
    return queryOn(standby, sql, serverUser).has_value();
}

// Opens a connection for each call, so session settings, temporary tables and open transactions do
// not carry over to the next.
std::optional<std::vector<std::vector<std::string>>>
CPgCluster::queryOn(const Server& server, const std::string& sql, const std::string& user) {
    // The database taquilla does not exist while it is being created, so that statement goes to
    // postgres. The match is on the exact upper-case start of the text.
    const std::string database = sql.starts_with("CREATE DATABASE") ? "postgres" : "taquilla";
    const std::string connectTo = "host=" + socketFolder + " port=" + std::to_string(server.port) +
                                  " dbname=" + database + " user=" + user;
    PGconn* connection = PQconnectdb(connectTo.c_str());
    if (PQstatus(connection) != CONNECTION_OK) {
        // Copied before PQfinish, which frees the message; a connection that failed still has to
        // be finished.
        lastProblem = PQerrorMessage(connection);
        PQfinish(connection);
        return std::nullopt;
    }
    PGresult* result = PQexec(connection, sql.c_str());
    const ExecStatusType status = PQresultStatus(result);
    std::optional<std::vector<std::vector<std::string>>> rows;
    if (status == PGRES_TUPLES_OK || status == PGRES_COMMAND_OK) {
        // An empty list means success without rows, as for a command; nullopt is kept for failure,
        // and execute() relies on the difference.
        rows.emplace();
        for (int row = 0; row < PQntuples(result); ++row) {
            std::vector<std::string>& fields = rows->emplace_back();
            for (int column = 0; column < PQnfields(result); ++column) {
                // The length is passed along so that the field is copied whole. An SQL NULL
                // arrives as an empty string.
                fields.emplace_back(PQgetvalue(result, row, column),
                                    static_cast<std::size_t>(PQgetlength(result, row, column)));
            }
        }
    } else {
        lastProblem = PQresultErrorMessage(result);
    }
    PQclear(result);
    PQfinish(connection);
    return rows;
}

bool CPgCluster::execute(const std::string& sql, const std::string& user) {
    return query(sql, user).has_value();
}

// FAIL, GTEST_SKIP and ASSERT_TRUE return from this function alone, so a caller with more to do
// must check the outcome before using the cluster.
void startClusterOrSkip(CPgCluster& cluster) {
    if (const std::optional<std::string> missing = CPgCluster::missingPrograms()) {
        // With CI set, missing programs fail the test, as a skip there could pass unnoticed.
        if (std::getenv("CI") != nullptr) {
            FAIL() << "CI runs every base test: " << *missing;
        }
        GTEST_SKIP() << *missing;
    }
    ASSERT_TRUE(cluster.start()) << cluster.problem();
}

} // namespace harness
