#pragma once

#include "bus/seat_change.h"
#include "store/file_problem.h"
#include "store/journal_record.h"
#include "store/new_day_report.h"

#include <cstddef>
#include <ctime>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace bus {
class CBus;
} // namespace bus

namespace store {

// A desk open in the station, as `taquilla --taquillas` lists it.
struct [[nodiscard]] OpenDesk {
    pid_t pid;
    std::string terminal; // "-" when the desk has none
    std::time_t since;
};

// What the desk must tell the clerk about a bus whose stored sales could not be read whole.
struct BusNews {
    enum Kind {
        damaged,  // read in part: the seats that could not be read are held
        unusable, // not read at all: every seat held, the bus takes no change
    };

    Kind kind;
    std::string copyName; // damaged: where the store kept what it found; empty if it could not
    FileProblem problem;  // unusable: why
};

// What a refresh found: whether the bus was read again, and news when it could not be read whole.
struct [[nodiscard]] Refresh {
    bool readAgain = false;
    std::optional<BusNews> news;
};

// How the store opened for a desk, before its first screen.
struct [[nodiscard]] StartUp {
    bool firstRun = false;      // the first bus has never been stored: the desk makes the station
    std::vector<BusNews> news;  // per bus in the order given, for the buses that have any
    std::vector<int> newsBuses; // the index of each news item's bus
    // A bus stored with sales for another number of seats than its route now has: the desk must
    // not serve, and says this line on standard error.
    std::optional<std::string> refusal;
};

// What a first run made: the buses it stored anew (another desk may make some of them first),
// and those it could not.
struct [[nodiscard]] FirstRun {
    FileProblem firstProblem; // the first bus could not be stored: nothing else was tried
    std::vector<int> created;
    std::vector<FileProblem> failed;
};

// How a change at the clerk's 's' went.
struct [[nodiscard]] CommitResult {
    enum Outcome {
        made,
        refused,
        failed,
        busy,    // another desk kept the store too long, or the desk was asked to end
        unknown, // the answer was lost on the way: the store tells which it was once it knows
    };

    Outcome outcome;
    const char* refusal = nullptr; // made impossible meanwhile, in the dialogues' words
    FileProblem problem;           // why the store could not take it
    JournalRecord record;          // made: the record the store keeps of it
};

// Which record sold each seat still sold, by seat number: what a cancellation names as the
// ticket the clerk saw.
using SalesBySeat = std::map<int, std::string>;

// A bus as a dialogue starts from it: what the store holds of it now, and news when that could
// not be read whole.
struct [[nodiscard]] ChangeStart {
    std::optional<BusNews> news;
    SalesBySeat sales;
};

// Takes the records of a day as the store hands them: the journals from the last written back
// to the first, and each journal's records from its end back to its start, so that every later
// record of an id comes before it.
class CDayRecordReader {
public:
    virtual ~CDayRecordReader() = default;
    CDayRecordReader() = default;
    CDayRecordReader(const CDayRecordReader&) = delete;
    CDayRecordReader& operator=(const CDayRecordReader&) = delete;

    // Before the first journal: how many will come.
    virtual void startDay(std::size_t journals) = 0;
    // The journal whose records come next, as a close's warnings name it.
    virtual void startJournal(std::string_view name) = 0;
    // A record of it; its fields live only as long as the call.
    virtual void takeRecord(const JournalRecordView& record) = 0;
    // The journal's lines that were no record, its header aside.
    virtual void endJournal(int skippedLines) = 0;
};

// Everything the desk and the office need of where the buses live. Each call is one step a
// database could take as one transaction; what the store is made of stays behind it.
class CStationStore {
public:
    virtual ~CStationStore() = default;
    CStationStore() = default;
    CStationStore(const CStationStore&) = delete;
    CStationStore& operator=(const CStationStore&) = delete;

    // Before the desk takes the terminal: the store says this desk is open, after finishing a
    // new day left half done. The refusal, one line for standard error, when it cannot.
    [[nodiscard]] virtual std::optional<std::string> openDesk() = 0;
    // Loads the buses, in their order: a first run when the first one was never stored.
    virtual StartUp startUp(std::span<bus::CBus* const> buses) = 0;
    // Stores every bus that is not stored yet.
    virtual FirstRun makeStation(std::span<bus::CBus* const> buses) = 0;
    // How the clerk's messages name where the bus is kept.
    [[nodiscard]] virtual std::string placeOf(const bus::CBus& bus) const = 0;

    // Brings the bus up to what the store holds, when another desk changed it.
    virtual Refresh refresh(bus::CBus& bus) = 0;
    // Whether the bus takes changes at all.
    [[nodiscard]] virtual bool takesChanges(const bus::CBus& bus) const = 0;
    // The bus as a dialogue of that kind starts from it; a cancellation's with the sale in force
    // of each seat.
    virtual ChangeStart startChange(bus::CBus& bus, bus::SeatChange::Kind kind) = 0;
    // Makes a confirmed change against what the store holds at that moment, with its record, or
    // not at all.
    virtual CommitResult commit(bus::CBus& bus, const bus::SeatChange& change) = 0;
    // The shutdown: every bus kept as the store holds it; the problems of those that could not be.
    [[nodiscard]] virtual std::vector<FileProblem> shutDown(std::span<bus::CBus* const> buses) = 0;

    // Readable when another desk or a hand may have changed the bus shown. takeChanges reads all
    // it has, answering whether the bus shown may have changed since the last call; the bus it is
    // asked of is the one the descriptor tells of from then on, and a bus not asked of before may
    // have changed.
    [[nodiscard]] virtual int changesDescriptor() const = 0;
    [[nodiscard]] virtual bool takeChanges(const bus::CBus& shown) = 0;
    // While no bus is shown: readable when the outage or the notices may have changed, -1 for a
    // store that has neither. takeLinkChanges reads all it has; no bus is told of from then on
    // until takeChanges is asked of one.
    [[nodiscard]] virtual int linkDescriptor() const { return -1; }
    virtual void takeLinkChanges() {}
    // Why no change can be made now on any bus, for every screen to say; none while changes can
    // be made. A store on this machine is never out of reach.
    [[nodiscard]] virtual std::optional<std::string> outage() const { return std::nullopt; }
    // A line the clerk must read, once: what became of a change whose answer was lost.
    [[nodiscard]] virtual std::optional<std::string> takeNotice() { return std::nullopt; }

    // The office's questions.
    [[nodiscard]] virtual std::vector<OpenDesk> openDesks() const = 0;
    // Why the store holds no station at all, in the words that follow the folder's name; none
    // when it holds one.
    [[nodiscard]] virtual std::optional<std::string> stationAbsence() const = 0;
    // Hands the records of a day, "AAAA-MM-DD", to reader, reading each journal once. The problem
    // when a journal or its folder is there but could not be read: what was handed is then not
    // the whole day.
    [[nodiscard]] virtual FileProblem readRecordsOfDay(std::string_view day,
                                                       CDayRecordReader& reader) = 0;
    // Puts the day away and starts empty buses, with every desk closed.
    virtual NewDayReport startNewDay() = 0;
};

// The station in the working directory: a file per bus and the journal.
std::unique_ptr<CStationStore> openFolderStore();

// The station in a PostgreSQL base, named by a libpq connection string or URI: its buses, seats,
// movements and open desks shared by windows on any machine that reaches it. Nothing is
// connected until the first call.
std::unique_ptr<CStationStore> openBaseStore(const std::string& conninfo);

} // namespace store
