#pragma once

#include <optional>
#include <string>
#include <vector>

namespace harness {

// A throwaway PostgreSQL server of one test: initdb and pg_ctl in a temporary folder of the user
// `postgres` (the server never runs as root), listening on a unix socket folder of its own and a
// free loopback port, stopped at once and removed with the object, however the test ends. It can
// be stopped immediately and started again, and given a streaming standby to promote.
class CPgCluster {
public:
    // Why no server can be made here (a program or the user missing); none when one can.
    static std::optional<std::string> missingPrograms();

    CPgCluster();
    ~CPgCluster();
    CPgCluster(const CPgCluster&) = delete;
    CPgCluster& operator=(const CPgCluster&) = delete;

    // initdb, then the server started, with the database "taquilla"; false with the reason in
    // problem().
    bool start();
    // pg_ctl stop -m immediate: as a crash, the clients' connections cut without a word.
    bool stopImmediately();
    bool startAgain();

    // A standby streaming from the running primary (pg_basebackup -R), started; synchronous
    // when asked, so the primary confirms no commit the standby does not hold.
    bool startStandby(bool synchronous);
    // pg_ctl promote: the standby takes writes, and from then on conninfo() and query() speak
    // to it.
    bool promoteStandby();

    // libpq connection strings to the database on the server that takes writes, as the user.
    std::string conninfo(const std::string& user = "postgres") const;
    std::string standbyConninfo(const std::string& user = "postgres") const;
    // Both servers, the writable one chosen: what a desk that follows a failover is given.
    std::string failoverConninfo() const;

    // One statement or several, as the superuser on the server that takes writes; the rows of the
    // last one, each field as text ("" for NULL), or none with the reason in problem().
    std::optional<std::vector<std::vector<std::string>>>
    query(const std::string& sql, const std::string& user = "postgres");
    // The same where only success matters.
    bool execute(const std::string& sql, const std::string& user = "postgres");
    // One statement on the standby, as the superuser, where only success matters.
    bool executeOnStandby(const std::string& sql);

    const std::string& problem() const { return lastProblem; }

private:
    struct Server {
        std::string data;
        std::string log;
        int port = 0;
        bool running = false;
    };

    // Runs a server program as the server's user, in the folder; false with the reason.
    bool runProgram(const std::string& name, const std::vector<std::string>& args);
    bool startServer(Server& server);
    bool stopServer(Server& server);
    std::string conninfoOf(const Server& server, const std::string& user) const;
    std::optional<std::vector<std::vector<std::string>>>
    queryOn(const Server& server, const std::string& sql, const std::string& user);

    std::string folder;
    std::string socketFolder;
    Server primary;
    Server standby;
    const Server* writable = &primary;
    std::string lastProblem;
};

// For a test's SetUp: starts the cluster, or skips the test with the reason when this machine has
// no server programs, or fails it when CI is set. Check IsSkipped() and HasFatalFailure() after.
void startClusterOrSkip(CPgCluster& cluster);

} // namespace harness
