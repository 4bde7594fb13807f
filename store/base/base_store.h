#pragma once

#include "host_lookup.h"
#include "pg_connection.h"
#include "store/station_store.h"

#include <chrono>
#include <deque>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace store {

// The station in a PostgreSQL base: the buses and their seats, the movements, the open desks and
// the days put away, shared by desks on any machine. A change is one transaction; another desk's
// change comes as a notification naming its bus. A desk that loses the connection takes it up
// again by itself, without blocking the clerk's keys, and makes no change meanwhile.
class CBaseStore final : public CStationStore {
public:
    explicit CBaseStore(std::string connectionString);
    ~CBaseStore() override;

    std::optional<std::string> openDesk() override;
    StartUp startUp(std::span<bus::CBus* const> buses) override;
    FirstRun makeStation(std::span<bus::CBus* const> buses) override;
    std::string placeOf(const bus::CBus& bus) const override;

    Refresh refresh(bus::CBus& bus) override;
    bool takesChanges(const bus::CBus& bus) const override;
    ChangeStart startChange(bus::CBus& bus, bus::SeatChange::Kind kind) override;
    CommitResult commit(bus::CBus& bus, const bus::SeatChange& change) override;
    std::vector<FileProblem> shutDown(std::span<bus::CBus* const> buses) override;

    int changesDescriptor() const override;
    bool takeChanges(const bus::CBus& shown) override;
    int linkDescriptor() const override;
    void takeLinkChanges() override;
    std::optional<std::string> outage() const override;
    std::optional<std::string> takeNotice() override;

    std::vector<OpenDesk> openDesks() const override;
    std::optional<std::string> stationAbsence() const override;
    FileProblem readRecordsOfDay(std::string_view day, CDayRecordReader& reader) override;
    NewDayReport startNewDay() override;

private:
    // lookingUp: connected again, with a lost answer not yet told; no change starts meanwhile.
    // findingHosts: the hosts' names being looked up before connecting.
    enum class Link { connected, lookingUp, connecting, findingHosts, waiting };
    enum class Lookup { told, notYet, broke };
    enum class Attempt { done, again };

    // A change sent whose answer never came.
    struct LostAnswer {
        std::string id;
        std::string bus;
        bus::SeatChange::Kind kind;
        int seat;
    };

    // The office's calls connect on first use, and wait for it.
    bool connectNow() const;
    // The connection broke: every screen says so, and the desk tries again soon.
    void loseConnection();
    // After a query that failed: whether it was the connection that broke, then lost.
    bool connectionLost(const CPgResult& result);
    bool brokeWith(const CPgResult& result) const;
    void startConnecting();
    void connectTo(const PgHosts& hosts);
    // Connects once the hosts' names are looked up; the try failed when none was found.
    void takeFoundHosts();
    void continueConnecting();
    // On the connection made again: listening, the desk registered, the lost answers looked up.
    void takeUpConnection();
    bool registerDesk();
    // Tells every lost answer whose transaction is over, and connects the desk once all are.
    void lookUpLostAnswers();
    Lookup lookUp(const LostAnswer& lost);
    void watchSocket(unsigned events);
    // The statement that listens to the bus's changes.
    std::string listenStatement(const std::string& bus) const;
    // The bus's changes listened to from now on, and no other's; none for an empty name.
    void listenTo(const std::string& bus, bool connected);
    // Whether the retry's tick came; a connection being made past its patience is given up.
    bool takeRetryTick();
    // The link's turn: notifications read, the connection made again, lost answers looked up.
    void followLink(bool ticked);
    void armRetry(bool armed);
    void noteNotifications(std::vector<std::string>& payloads);

    // Loads the bus's seats as the base holds them; the problem when they could not be read.
    FileProblem loadBus(bus::CBus& bus);
    FileProblem loadRows(bus::CBus& bus, const CPgResult& rows);
    Attempt tryCommit(bus::CBus& bus, const bus::SeatChange& change, CommitResult& result);
    void rollBack();
    JournalRecord recordOf(const bus::CBus& bus, const bus::SeatChange& change);

    std::string conninfo;
    std::string applicationName;
    std::string window;
    std::string idPrefix;
    int sequence = 0;
    // Mutable so the office's questions, which change nothing, may connect.
    mutable CPgConnection connection;
    mutable std::string lastReason;
    Link link = Link::waiting;
    std::chrono::steady_clock::time_point connectingSince;
    CHostLookup hostLookup;
    bool deskOpen = false;
    long long deskNumber = 0;
    int events = -1; // epoll: the connection's socket, the retry timer and the host lookup
    int retryTimer = -1;
    int watchedSocket = -1;
    std::vector<std::string> busIds;
    // The bus shown, the one whose changes wake the desk.
    std::string listenedBus;
    std::set<std::string> changedBuses;
    std::map<std::string, SalesBySeat> salesOf;
    std::vector<LostAnswer> lostAnswers;
    std::deque<std::string> notices;
};

} // namespace store
