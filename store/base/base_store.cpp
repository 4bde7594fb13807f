#include "base_store.h"

#include "base_schema.h"
#include "bus/bus.h"
#include "bus/dialogue_texts.h"
#include "bus/seat_change.h"
#include "bus/ticket_type.h"
#include "encoding/cp1252.h"
#include "movement_moment.h"
#include "seat_rows.h"
#include "store/local_time.h"
#include "window_name.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <sstream>
#include <sys/epoll.h>
#include <sys/random.h>
#include <sys/timerfd.h>
#include <unistd.h>

namespace store {

namespace {

// The advisory locks of open desks: this class, and the desk's number.
constexpr char deskLockClass[] = "1952540001";
// A change another transaction got in the way of is tried again this often, then called busy.
constexpr int commitAttempts = 5;
// While the base is out of reach, a new connection is tried this often.
constexpr long retryMilliseconds = 500;

// The days put away and the movements, by the names a folder gives them.
constexpr char archivedDaysName[] = "archivo";
constexpr char movementsName[] = "movimientos.csv";

constexpr char seatColumns[] = "asiento, estado, tipo, precio::text, pasajero, venta";
constexpr char busNotInBase[] = "el camion no esta en la base";
// What a wait for a lock past lock_timeout answers.
constexpr char lockNotAvailable[] = "55P03";
// How long a lost answer's lookup waits for its bus's row before asking again later.
constexpr char lookupPatience[] = "200ms";
// A connection that takes longer than this to be made is given up, and tried again.
constexpr auto connectingPatience = std::chrono::seconds(10);

std::uint64_t randomBits() {
    std::uint64_t bits = 0;
    if (getrandom(&bits, sizeof bits, 0) != static_cast<ssize_t>(sizeof bits)) {
        timespec now{};
        clock_gettime(CLOCK_REALTIME, &now);
        bits =
            static_cast<std::uint64_t>(now.tv_nsec) << 32 ^ static_cast<std::uint64_t>(now.tv_sec);
    }
    return bits;
}

// As the folder's journal names its records: the desk's start, its pid, 64 random bits, then
// the record's number, so desks on any machine never write the same id.
std::string movementIdPrefix() {
    char random[17] = {};
    std::snprintf(random, sizeof random, "%016llx", static_cast<unsigned long long>(randomBits()));
    return std::to_string(static_cast<long long>(std::time(nullptr))) + '-' +
           std::to_string(static_cast<long long>(getpid())) + '-' + random + '-';
}

const char* operationWord(JournalOperation operation) {
    return operation == JournalOperation::sale ? "venta" : "cancelacion";
}

FileProblem unreachable(const std::string& about) {
    return concerning(FileProblem::ofKind(FileProblem::baseUnreachable), about);
}

FileProblem refusedBy(const CPgResult& result, const std::string& about) {
    FileProblem problem = concerning(FileProblem::ofKind(FileProblem::baseRefused), about);
    problem.reason = result.errorText();
    return problem;
}

CommitResult failedWith(FileProblem problem) {
    return {CommitResult::failed, nullptr, std::move(problem), {}};
}

// What the clerk reads once a lost answer is found out.
std::string noticeOf(bool made, const std::string& bus, bus::SeatChange::Kind kind, int seat) {
    return std::string(kind == bus::SeatChange::sale ? "La venta" : "La cancelacion") +
           " del asiento " + std::to_string(seat) + " de " + bus +
           (made ? " si se hizo" : " no se hizo");
}

} // namespace

CBaseStore::CBaseStore(std::string connectionString)
    : conninfo(std::move(connectionString)), applicationName(applicationNameOfDesk()),
      window(windowOfDesk()), idPrefix(movementIdPrefix()) {}

CBaseStore::~CBaseStore() {
    // A desk that ends says so; one that dies leaves a row nobody holds, which the next desk
    // to open removes and no one lists.
    if (deskOpen && connection.isConnected()) {
        static_cast<void>(connection.run("DELETE FROM taquilla.taquillas WHERE numero = $1",
                                         {std::to_string(deskNumber)}));
    }
    connection.close();
    if (retryTimer >= 0) {
        close(retryTimer);
    }
    if (events >= 0) {
        close(events);
    }
}

bool CBaseStore::connectNow() const {
    if (connection.isConnected()) {
        return true;
    }
    connection = CPgConnection(conninfo, applicationName);
    if (!connection.isConnected()) {
        lastReason = connection.errorText();
        connection.close();
        return false;
    }
    return true;
}

void CBaseStore::loseConnection() {
    connection.close();
    watchedSocket = -1;
    link = Link::waiting;
    changedBuses.insert(busIds.begin(), busIds.end());
    armRetry(true);
}

bool CBaseStore::brokeWith(const CPgResult& result) const {
    // A server shutting down says so before the connection closes, and a connection the server
    // closed is the library's own error, with no state, while its status may still read as good.
    const std::string state = result.errorState();
    return !connection.isConnected() || state.empty() || state.starts_with("08") ||
           state.starts_with("57P");
}

bool CBaseStore::connectionLost(const CPgResult& result) {
    if (!brokeWith(result)) {
        return false;
    }
    loseConnection();
    return true;
}

void CBaseStore::armRetry(bool armed) {
    if (retryTimer < 0) {
        return;
    }
    itimerspec when{};
    if (armed) {
        when.it_value.tv_nsec = retryMilliseconds * 1000000;
        when.it_interval = when.it_value;
    }
    timerfd_settime(retryTimer, 0, &when, nullptr);
}

void CBaseStore::watchSocket(unsigned wanted) {
    const int socket = connection.socket();
    if (events < 0 || socket < 0) {
        return;
    }
    epoll_event event{};
    event.events = wanted;
    event.data.fd = socket;
    if (epoll_ctl(events, EPOLL_CTL_MOD, socket, &event) != 0) {
        epoll_ctl(events, EPOLL_CTL_ADD, socket, &event);
    }
    watchedSocket = socket;
}

void CBaseStore::startConnecting() {
    // libpq looks a name up with the clerk's keys waiting, for as long as the resolver takes: the
    // names are looked up aside first. A service file's hosts, or the environment's, are read by
    // libpq alone, which still looks them up itself.
    const std::optional<ConninfoHosts> hosts = hostsToLookUp(conninfo);
    if (hosts && events >= 0 && hostLookup.start(*hosts)) {
        epoll_event event{};
        event.events = EPOLLIN;
        event.data.fd = hostLookup.descriptor();
        epoll_ctl(events, EPOLL_CTL_ADD, hostLookup.descriptor(), &event);
        link = Link::findingHosts;
        return;
    }
    connectTo({});
}

void CBaseStore::takeFoundHosts() {
    const std::optional<PgHosts> found = hostLookup.take();
    if (!found) {
        return;
    }
    epoll_ctl(events, EPOLL_CTL_DEL, hostLookup.descriptor(), nullptr);
    if (!found->failure.empty()) {
        lastReason = found->failure;
        link = Link::waiting;
        return;
    }
    connectTo(*found);
}

void CBaseStore::connectTo(const PgHosts& hosts) {
    connection = CPgConnection::startConnecting(conninfo, applicationName, hosts);
    link = Link::connecting;
    connectingSince = std::chrono::steady_clock::now();
    watchSocket(EPOLLOUT);
    continueConnecting();
}

void CBaseStore::continueConnecting() {
    switch (connection.continueConnecting()) {
    case CPgConnection::Progress::waitToRead:
        watchSocket(EPOLLIN);
        return;
    case CPgConnection::Progress::waitToWrite:
        watchSocket(EPOLLOUT);
        return;
    case CPgConnection::Progress::connected:
        takeUpConnection();
        return;
    case CPgConnection::Progress::failed:
        break;
    }
    lastReason = connection.errorText();
    connection.close();
    watchedSocket = -1;
    link = Link::waiting;
}

bool CBaseStore::registerDesk() {
    // The row stays, but a new session holds no lock: it is taken again, or a row made anew
    // when another desk removed this one's meanwhile.
    if (deskNumber > 0) {
        const CPgResult held =
            connection.run(std::string("SELECT pg_try_advisory_lock(") + deskLockClass +
                               ", numero::integer) FROM taquilla.taquillas WHERE numero = $1",
                           {std::to_string(deskNumber)});
        if (held.succeeded() && held.rows() == 1 && held.text(0, 0) == "t") {
            return true;
        }
    }
    const std::string removeDead =
        std::string("DELETE FROM taquilla.taquillas t WHERE NOT EXISTS (SELECT FROM pg_locks l "
                    "WHERE l.locktype = 'advisory' AND l.granted AND l.objsubid = 2 AND "
                    "l.database = (SELECT oid FROM pg_database WHERE datname = "
                    "current_database()) AND l.classid::bigint = ") +
        deskLockClass + " AND l.objid::bigint = t.numero)";
    const char* terminal = ttyname(STDIN_FILENO);
    if (!connection.run("BEGIN").succeeded()) {
        return false;
    }
    static_cast<void>(connection.run(removeDead));
    if (deskNumber > 0) {
        // The session this desk lost holds its row's lock until the server finds it gone, which
        // can take hours: the row goes with it, so the desk is listed once, under its new number.
        static_cast<void>(connection.run("DELETE FROM taquilla.taquillas WHERE numero = $1",
                                         {std::to_string(deskNumber)}));
    }
    const CPgResult made = connection.run(
        "INSERT INTO taquilla.taquillas (proceso, terminal, ventanilla) VALUES ($1, $2, $3) "
        "RETURNING numero",
        {std::to_string(getpid()), std::string(terminal != nullptr ? terminal : "-"), window});
    if (!made.succeeded() || made.rows() != 1) {
        lastReason = made.errorText();
        rollBack();
        return false;
    }
    deskNumber = made.number(0, 0);
    // Taken before the row is seen by anyone: a desk listed is a desk that holds its lock.
    const CPgResult locked =
        connection.run(std::string("SELECT pg_advisory_lock(") + deskLockClass + ", $1)",
                       {std::to_string(deskNumber)});
    if (!locked.succeeded()) {
        lastReason = locked.errorText();
        rollBack();
        return false;
    }
    return connection.run("COMMIT").succeeded();
}

void CBaseStore::takeUpConnection() {
    if (!listenedBus.empty()) {
        const CPgResult listening = connection.run(listenStatement(listenedBus));
        if (!listening.succeeded()) {
            lastReason = listening.errorText();
            loseConnection();
            return;
        }
    }
    if (!registerDesk()) {
        loseConnection();
        return;
    }
    link = Link::lookingUp;
    watchSocket(EPOLLIN);
    // Whatever changed while the desk was away is read again.
    changedBuses.insert(busIds.begin(), busIds.end());
    lookUpLostAnswers();
}

CBaseStore::Lookup CBaseStore::lookUp(const LostAnswer& lost) {
    // The old session may still be committing it (a cut connection, a synchronous standby
    // away): it holds the bus's row until its transaction ends, so the movement is looked for
    // only with that row locked. The wait is short, as the clerk's keys wait with it; the
    // retry's tick asks again.
    const std::vector<CPgResult> asked = connection.runTogether(
        {{"BEGIN"},
         {"SELECT set_config('lock_timeout', $1, true)", {std::string(lookupPatience)}},
         {"SELECT FROM taquilla.camiones WHERE camion = $1 FOR UPDATE", {lost.bus}},
         {"SELECT 1 FROM taquilla.movimientos WHERE id = $1 UNION ALL "
          "SELECT 1 FROM taquilla.dias_movimientos WHERE id = $1",
          {lost.id}},
         {"COMMIT"}});
    for (const CPgResult& answer : asked) {
        if (answer.succeeded()) {
            continue;
        }
        if (brokeWith(answer)) {
            return Lookup::broke;
        }
        rollBack();
        return Lookup::notYet;
    }
    notices.push_back(noticeOf(asked[3].rows() > 0, lost.bus, lost.kind, lost.seat));
    return Lookup::told;
}

void CBaseStore::lookUpLostAnswers() {
    for (auto lost = lostAnswers.begin(); lost != lostAnswers.end();) {
        switch (lookUp(*lost)) {
        case Lookup::told:
            lost = lostAnswers.erase(lost);
            break;
        case Lookup::notYet:
            ++lost;
            break;
        case Lookup::broke:
            loseConnection();
            return;
        }
    }
    if (lostAnswers.empty()) {
        link = Link::connected;
        armRetry(false);
    }
}

std::string CBaseStore::listenStatement(const std::string& bus) const {
    return "LISTEN " + connection.quotedIdentifier(changesChannelOf(bus));
}

void CBaseStore::listenTo(const std::string& bus, bool connected) {
    // Listened to before the bus is read again, so that no change falls between the two.
    if (connected) {
        std::vector<PgStatement> switched;
        if (!listenedBus.empty()) {
            switched.push_back(
                {"UNLISTEN " + connection.quotedIdentifier(changesChannelOf(listenedBus))});
        }
        if (!bus.empty()) {
            switched.push_back({listenStatement(bus)});
        }
        for (const CPgResult& answer : connection.runTogether(switched)) {
            if (!answer.succeeded()) {
                lastReason = answer.errorText();
                loseConnection();
                break;
            }
        }
    }
    listenedBus = bus;
    // A bus nobody told of meanwhile may have changed.
    if (!bus.empty()) {
        changedBuses.insert(bus);
    }
}

void CBaseStore::rollBack() {
    static_cast<void>(connection.run("ROLLBACK"));
}

void CBaseStore::noteNotifications(std::vector<std::string>& payloads) {
    changedBuses.insert(payloads.begin(), payloads.end());
    payloads.clear();
}

std::optional<std::string> CBaseStore::openDesk() {
    if (!connectNow()) {
        return "taquilla: no se pudo conectar con la base de datos: " + lastReason + '\n';
    }
    if (const std::optional<std::string> refusal = schemaRefusal(schemaStateOf(connection))) {
        return "taquilla: " + *refusal + '\n';
    }
    events = epoll_create1(EPOLL_CLOEXEC);
    retryTimer = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    if (events < 0 || retryTimer < 0) {
        return "taquilla: no se pudo vigilar la conexion con la base de datos\n";
    }
    epoll_event timerEvent{};
    timerEvent.events = EPOLLIN;
    timerEvent.data.fd = retryTimer;
    epoll_ctl(events, EPOLL_CTL_ADD, retryTimer, &timerEvent);
    // Nothing is listened to until a bus is shown.
    if (!registerDesk()) {
        return "taquilla: la base de datos no registro la taquilla: " + lastReason + '\n';
    }
    deskOpen = true;
    link = Link::connected;
    watchSocket(EPOLLIN);
    return std::nullopt;
}

StartUp CBaseStore::startUp(std::span<bus::CBus* const> buses) {
    StartUp startUp;
    for (std::size_t index = 0; index < buses.size(); ++index) {
        bus::CBus& bus = *buses[index];
        busIds.emplace_back(bus.getBusId());
        if (const FileProblem problem = loadBus(bus)) {
            if (index == 0 && problem.reason == busNotInBase) {
                startUp.firstRun = true;
                return startUp;
            }
            bus.holdAllSeats();
            startUp.news.push_back({BusNews::unusable, {}, problem});
            startUp.newsBuses.push_back(static_cast<int>(index));
        }
    }
    changedBuses.clear();
    return startUp;
}

FirstRun CBaseStore::makeStation(std::span<bus::CBus* const> buses) {
    // A clerk may not make buses: the station's base is made once, by --crear-base.
    FileProblem problem =
        concerning(FileProblem::ofKind(FileProblem::baseRefused), buses.front()->getBusId());
    problem.reason = "la base no tiene los camiones; hagalos con --crear-base";
    return {problem, {}, {}};
}

std::string CBaseStore::placeOf(const bus::CBus& bus) const {
    return bus.getBusId();
}

FileProblem CBaseStore::loadRows(bus::CBus& bus, const CPgResult& rows) {
    SalesBySeat& sales = salesOf[bus.getBusId()];
    sales.clear();
    for (int row = 0; row < rows.rows(); ++row) {
        if (!rows.isNull(row, 5)) {
            sales[static_cast<int>(rows.number(row, 0))] = rows.text(row, 5);
        }
    }
    // The bus file's text, which the bus reads as from its file: one check of every seat for
    // every store.
    if (!loadSeatRows(bus, rows)) {
        FileProblem problem =
            concerning(FileProblem::ofKind(FileProblem::baseRefused), bus.getBusId());
        problem.reason = "los asientos de la base no son los del camion";
        return problem;
    }
    return {};
}

FileProblem CBaseStore::loadBus(bus::CBus& bus) {
    if (!connection.isConnected()) {
        return unreachable(bus.getBusId());
    }
    const CPgResult rows = connection.run(std::string("SELECT ") + seatColumns +
                                              " FROM taquilla.asientos WHERE camion = $1 "
                                              "ORDER BY asiento",
                                          {std::string(bus.getBusId())});
    if (!rows.succeeded()) {
        return connectionLost(rows) ? unreachable(bus.getBusId()) : refusedBy(rows, bus.getBusId());
    }
    if (rows.rows() == 0) {
        FileProblem problem =
            concerning(FileProblem::ofKind(FileProblem::baseRefused), bus.getBusId());
        problem.reason = busNotInBase;
        return problem;
    }
    return loadRows(bus, rows);
}

Refresh CBaseStore::refresh(bus::CBus& bus) {
    if (changedBuses.erase(bus.getBusId()) == 0) {
        return {};
    }
    // Out of reach, the bus stays as last read, and its screen says the base is away.
    if (link == Link::connected || link == Link::lookingUp) {
        static_cast<void>(loadBus(bus));
    }
    return {true, std::nullopt};
}

bool CBaseStore::takesChanges(const bus::CBus& bus) const {
    static_cast<void>(bus);
    return link == Link::connected;
}

ChangeStart CBaseStore::startChange(bus::CBus& bus, bus::SeatChange::Kind kind) {
    ChangeStart start;
    changedBuses.erase(bus.getBusId());
    if (link == Link::connected && !loadBus(bus) && kind == bus::SeatChange::cancellation) {
        start.sales = salesOf[bus.getBusId()];
    }
    return start;
}

JournalRecord CBaseStore::recordOf(const bus::CBus& bus, const bus::SeatChange& change) {
    const bus::Seat& ticket = change.kind == bus::SeatChange::sale ? change.after : change.before;
    return {idPrefix + std::to_string(++sequence),
            localTimestampNow(),
            window,
            change.kind == bus::SeatChange::sale ? JournalOperation::sale
                                                 : JournalOperation::cancellation,
            bus.getBusId(),
            std::to_string(change.number),
            std::string(1, ticket.type),
            ticket.price.text(),
            encoding::utf8FromCp1252(ticket.name)};
}

CBaseStore::Attempt CBaseStore::tryCommit(bus::CBus& bus, const bus::SeatChange& change,
                                          CommitResult& result) {
    const std::string busId = bus.getBusId();
    const auto failedHere = [&](const CPgResult& answer) {
        if (connectionLost(answer)) {
            result = failedWith(unreachable(busId));
            return Attempt::done;
        }
        rollBack();
        if (isRetryable(answer.errorState())) {
            return Attempt::again;
        }
        if (answer.errorState() == lockNotAvailable) {
            // Another desk holds the bus past the patience: as with a folder's lock.
            result = {CommitResult::busy, nullptr, {}, {}};
            return Attempt::done;
        }
        result = failedWith(refusedBy(answer, busId));
        return Attempt::done;
    };
    // One round trip: the transaction begun, the bus's row locked, its seats read. The seats
    // are locked too, so that a wait for another desk's change reads them as it left them, not
    // as they stood when the statement began.
    const std::vector<CPgResult> opened = connection.runTogether(
        {{"BEGIN"},
         {std::string("SELECT ") + seatColumns +
              " FROM taquilla.camiones JOIN taquilla.asientos USING (camion) WHERE camion = $1 "
              "ORDER BY asiento FOR UPDATE",
          {busId}}});
    if (!opened[0].succeeded()) {
        return failedHere(opened[0]);
    }
    const CPgResult& seats = opened[1];
    if (!seats.succeeded()) {
        return failedHere(seats);
    }
    if (const FileProblem problem = loadRows(bus, seats)) {
        rollBack();
        result = failedWith(problem);
        return Attempt::done;
    }
    const char* refusal = bus.refusalFor(change);
    const SalesBySeat& sales = salesOf[busId];
    const auto sold = sales.find(change.number);
    const std::string soldBy = sold != sales.end() ? sold->second : std::string();
    if (refusal == nullptr && change.kind == bus::SeatChange::cancellation &&
        soldBy != change.cancelledSale) {
        // Cancelled and sold again meanwhile: the ticket the clerk saw is no longer there.
        refusal = texts::seatAlreadyFree;
    }
    if (refusal != nullptr) {
        rollBack();
        result = {CommitResult::refused, refusal, {}, {}};
        return Attempt::done;
    }
    JournalRecord record = recordOf(bus, change);
    const bus::Seat& after = change.after;
    const bool selling = change.kind == bus::SeatChange::sale;
    // One round trip: the movement added, the seat changed, the bus's count of changes raised,
    // the other desks told, all committed.
    const std::vector<CPgResult> done = connection.runTogether(
        {{"WITH movimiento AS (INSERT INTO taquilla.movimientos (id, fecha, desfase, ventanilla, "
          "operacion, camion, asiento, tipo, precio, pasajero) VALUES ($1, $2::timestamptz, $3, "
          "$4, $5, $6, $7, $8, $9, $10) RETURNING 1), "
          "asiento AS (UPDATE taquilla.asientos SET estado = $11, tipo = $12, precio = $13, "
          "pasajero = $14, venta = $15 WHERE camion = $6 AND asiento = $7 RETURNING 1), "
          "camion AS (UPDATE taquilla.camiones SET cambios = cambios + 1 WHERE camion = $6 "
          "RETURNING 1) "
          "SELECT pg_notify($16, $6) FROM movimiento, asiento, camion",
          {record.id, record.moment, std::to_string(offsetOf(record.moment)), record.window,
           std::string(operationWord(record.operation)), busId, record.seat, record.type,
           record.price, record.passenger, std::to_string(after.occupied),
           std::string(1, after.type), after.price.text(), encoding::utf8FromCp1252(after.name),
           selling ? std::optional<std::string>(record.id) : std::nullopt,
           changesChannelOf(busId)}},
         {"COMMIT"}});
    const CPgResult& written = done[0];
    const CPgResult& committed = done[1];
    const bool refusedByTheServer = !written.succeeded() && !brokeWith(written);
    if (refusedByTheServer) {
        return failedHere(written);
    }
    if (!committed.succeeded() && brokeWith(committed)) {
        // The server may have committed it: the movement's id tells, once it can be asked.
        lostAnswers.push_back({record.id, busId, change.kind, change.number});
        loseConnection();
        result = {CommitResult::unknown, nullptr, unreachable(busId), std::move(record)};
        return Attempt::done;
    }
    if (!committed.succeeded()) {
        return failedHere(committed);
    }
    bus.apply(change);
    SalesBySeat& kept = salesOf[busId];
    if (selling) {
        kept[change.number] = record.id;
    } else {
        kept.erase(change.number);
    }
    result = {CommitResult::made, nullptr, {}, std::move(record)};
    return Attempt::done;
}

CommitResult CBaseStore::commit(bus::CBus& bus, const bus::SeatChange& change) {
    if (link != Link::connected) {
        return failedWith(unreachable(bus.getBusId()));
    }
    CommitResult result{CommitResult::busy, nullptr, {}, {}};
    for (int attempt = 0; attempt < commitAttempts; ++attempt) {
        if (tryCommit(bus, change, result) == Attempt::done) {
            break;
        }
    }
    std::vector<std::string> payloads;
    connection.takeQueuedNotifications(payloads);
    noteNotifications(payloads);
    return result;
}

std::vector<FileProblem> CBaseStore::shutDown(std::span<bus::CBus* const> buses) {
    // Every change is in the base the moment it is made: nothing is left to write.
    static_cast<void>(buses);
    return {};
}

int CBaseStore::changesDescriptor() const {
    return events;
}

bool CBaseStore::takeChanges(const bus::CBus& shown) {
    const bool ticked = takeRetryTick();
    const std::string& shownBus = shown.getBusId();
    if (shownBus != listenedBus) {
        listenTo(shownBus, link == Link::connected || link == Link::lookingUp);
    }
    followLink(ticked);
    return changedBuses.contains(shownBus) || !notices.empty();
}

int CBaseStore::linkDescriptor() const {
    return events;
}

void CBaseStore::takeLinkChanges() {
    const bool ticked = takeRetryTick();
    if (!listenedBus.empty()) {
        listenTo({}, link == Link::connected || link == Link::lookingUp);
    }
    followLink(ticked);
}

bool CBaseStore::takeRetryTick() {
    // Taken whatever the state, or it would keep the descriptor readable.
    std::uint64_t ticks = 0;
    const bool ticked =
        read(retryTimer, &ticks, sizeof ticks) == static_cast<ssize_t>(sizeof ticks);
    if (ticked && link == Link::connecting &&
        std::chrono::steady_clock::now() - connectingSince > connectingPatience) {
        // A server that never answers: a connection being made is never waited for by libpq.
        lastReason = "la base de datos no responde";
        connection.close();
        watchedSocket = -1;
        link = Link::waiting;
    }
    return ticked;
}

void CBaseStore::followLink(bool ticked) {
    switch (link) {
    case Link::connected:
    case Link::lookingUp: {
        std::vector<std::string> payloads;
        const bool open = connection.takeNotifications(payloads);
        noteNotifications(payloads);
        if (!open) {
            lastReason = connection.errorText();
            loseConnection();
        } else if (link == Link::lookingUp && ticked) {
            lookUpLostAnswers();
        }
        break;
    }
    case Link::connecting:
        continueConnecting();
        break;
    case Link::findingHosts:
        takeFoundHosts();
        break;
    case Link::waiting:
        if (ticked) {
            startConnecting();
        }
        break;
    }
}

std::optional<std::string> CBaseStore::outage() const {
    if (link == Link::connected) {
        return std::nullopt;
    }
    return std::string("sin conexion con la base de datos; no se vende ni se cancela hasta que "
                       "vuelva");
}

std::optional<std::string> CBaseStore::takeNotice() {
    if (notices.empty()) {
        return std::nullopt;
    }
    std::string notice = std::move(notices.front());
    notices.pop_front();
    return notice;
}

std::vector<OpenDesk> CBaseStore::openDesks() const {
    std::vector<OpenDesk> desks;
    if (!connectNow()) {
        return desks;
    }
    const CPgResult listed = connection.run(
        std::string("SELECT proceso, terminal, floor(extract(epoch FROM desde))::bigint AS "
                    "segundo FROM taquilla.taquillas t WHERE EXISTS (SELECT FROM pg_locks l WHERE "
                    "l.locktype = 'advisory' AND l.granted AND l.objsubid = 2 AND l.database = "
                    "(SELECT oid FROM pg_database WHERE datname = current_database()) AND "
                    "l.classid::bigint = ") +
        deskLockClass + " AND l.objid::bigint = t.numero) ORDER BY segundo, proceso");
    for (int row = 0; listed.succeeded() && row < listed.rows(); ++row) {
        desks.push_back({static_cast<pid_t>(listed.number(row, 0)), listed.text(row, 1),
                         static_cast<std::time_t>(listed.number(row, 2))});
    }
    return desks;
}

std::optional<std::string> CBaseStore::stationAbsence() const {
    if (!connectNow()) {
        return "no se pudo conectar con la base de datos (" + lastReason + ")";
    }
    return schemaRefusal(schemaStateOf(connection));
}

FileProblem CBaseStore::readRecordsOfDay(std::string_view day, CDayRecordReader& reader) {
    const std::optional<LocalDay> asked = localDayOf(day);
    if (!asked) {
        return {};
    }
    if (!connectNow()) {
        return unreachable("la base de datos");
    }
    // The day's movements, in force and put away, the last first as a journal is read back,
    // each handed on as it arrives: a day of a million keeps no more than one.
    reader.startDay(1);
    reader.startJournal("la base de datos");
    const CPgResult ended = connection.runRowByRow(
        "SELECT id, extract(epoch FROM fecha)::bigint, desfase, ventanilla, operacion, camion, "
        "asiento::text, tipo, precio::text, pasajero FROM (SELECT 0 AS dia, numero, id, fecha, "
        "desfase, ventanilla, operacion, camion, asiento, tipo, precio, pasajero FROM "
        "taquilla.movimientos UNION ALL SELECT dia, numero, id, fecha, desfase, ventanilla, "
        "operacion, camion, asiento, tipo, precio, pasajero FROM taquilla.dias_movimientos) r "
        "WHERE fecha >= to_timestamp($1) AND fecha < to_timestamp($2) "
        "ORDER BY dia = 0 DESC, dia DESC, numero DESC",
        {std::to_string(static_cast<long long>(asked->start)),
         std::to_string(static_cast<long long>(asked->end))},
        [&](const CPgResult& record) {
            const std::string moment =
                momentText(record.number(0, 1), static_cast<int>(record.number(0, 2)));
            const std::string fields[] = {record.text(0, 0), record.text(0, 3), record.text(0, 5),
                                          record.text(0, 6), record.text(0, 7), record.text(0, 8),
                                          record.text(0, 9)};
            const JournalOperation operation = record.text(0, 4) == "venta"
                                                   ? JournalOperation::sale
                                                   : JournalOperation::cancellation;
            reader.takeRecord({fields[0], moment, fields[1], operation, fields[2], fields[3],
                               fields[4], fields[5], fields[6]});
        });
    if (!ended.succeeded()) {
        return connection.isConnected() && !ended.errorState().empty()
                   ? refusedBy(ended, "la base de datos")
                   : unreachable("la base de datos");
    }
    reader.endJournal(0);
    return {};
}

NewDayReport CBaseStore::startNewDay() {
    NewDayReport report;
    if (!connectNow()) {
        report.outcome = NewDayReport::refused;
        report.problem = unreachable("la base de datos");
        return report;
    }
    const auto step = [&](const std::string& sql, const PgParameters& parameters = {}) {
        CPgResult result = connection.run(sql, parameters);
        if (!result.succeeded() && report.outcome == NewDayReport::made) {
            report.outcome = NewDayReport::refused;
            report.problem = connection.isConnected() ? refusedBy(result, "la base de datos")
                                                      : unreachable("la base de datos");
        }
        return result;
    };
    // A statement whose rows are not needed: only whether it failed, which step keeps.
    const auto run = [&](const std::string& sql, const PgParameters& parameters = {}) {
        static_cast<void>(step(sql, parameters));
    };
    run("BEGIN");
    // No desk may open, nor sell, until the day is put away.
    run("LOCK TABLE taquilla.taquillas IN SHARE ROW EXCLUSIVE MODE");
    const CPgResult open = step(
        std::string("SELECT count(*) FROM taquilla.taquillas t WHERE EXISTS (SELECT FROM "
                    "pg_locks l WHERE l.locktype = 'advisory' AND l.granted AND l.objsubid = 2 "
                    "AND l.database = (SELECT oid FROM pg_database WHERE datname = "
                    "current_database()) AND l.classid::bigint = ") +
        deskLockClass + " AND l.objid::bigint = t.numero)");
    if (report.outcome == NewDayReport::made && open.rows() == 1 && open.number(0, 0) > 0) {
        rollBack();
        report.outcome = NewDayReport::desksOpen;
        return report;
    }
    const CPgResult buses = step("SELECT camion FROM taquilla.camiones ORDER BY orden FOR UPDATE");
    // Dated as the folder's journal is: by its first record's own date.
    const CPgResult first = step("SELECT extract(epoch FROM fecha)::bigint, desfase FROM "
                                 "taquilla.movimientos ORDER BY numero LIMIT 1");
    const bool anyMovement = first.succeeded() && first.rows() == 1;
    const std::string date =
        anyMovement
            ? momentText(first.number(0, 0), static_cast<int>(first.number(0, 1))).substr(0, 10)
            : localDateToday();
    const CPgResult sameDate =
        step("SELECT count(*) FROM taquilla.dias WHERE dia = $1::date", {date});
    const long long earlier = sameDate.rows() == 1 ? sameDate.number(0, 0) : 0;
    const CPgResult archived =
        step("INSERT INTO taquilla.dias (dia) VALUES ($1::date) RETURNING numero", {date});
    const std::string dayNumber = archived.rows() == 1 ? archived.text(0, 0) : "0";
    run("INSERT INTO taquilla.dias_movimientos (dia, numero, id, fecha, desfase, ventanilla, "
        "operacion, camion, asiento, tipo, precio, pasajero) SELECT $1, numero, id, fecha, "
        "desfase, ventanilla, operacion, camion, asiento, tipo, precio, pasajero FROM "
        "taquilla.movimientos",
        {dayNumber});
    run("INSERT INTO taquilla.dias_asientos (dia, camion, asiento, estado, tipo, precio, "
        "pasajero, venta) SELECT $1, camion, asiento, estado, tipo, precio, pasajero, venta "
        "FROM taquilla.asientos",
        {dayNumber});
    run("UPDATE taquilla.asientos SET estado = 0, tipo = 'x', precio = 0, pasajero = 'x', "
        "venta = NULL");
    run("DELETE FROM taquilla.movimientos");
    run("UPDATE taquilla.camiones SET cambios = cambios + 1");
    run("SELECT pg_notify($1 || camion, camion) FROM taquilla.camiones",
        {std::string(changesChannelPrefix)});
    if (report.outcome != NewDayReport::made) {
        rollBack();
        return report;
    }
    run("COMMIT");
    if (report.outcome != NewDayReport::made) {
        return report;
    }
    // Named as --exportar writes a station, so the office says the same over either store.
    report.archive = std::string(archivedDaysName) + '/' + date +
                     (earlier > 0 ? '.' + std::to_string(earlier) : std::string());
    for (int row = 0; row < buses.rows(); ++row) {
        const std::string busFile = bus::CBus::fileNameFor(buses.text(row, 0).c_str());
        report.archived.push_back(busFile);
        report.fresh.push_back(busFile);
    }
    if (anyMovement) {
        report.archived.emplace_back(movementsName);
    }
    return report;
}

std::unique_ptr<CStationStore> openBaseStore(const std::string& conninfo) {
    return std::make_unique<CBaseStore>(conninfo);
}

} // namespace store
