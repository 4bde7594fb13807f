#pragma once

#include "backward_lines.h"
#include "store/file_problem.h"
#include "store/journal_record.h"

#include <cstddef>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <sys/types.h>
#include <vector>

namespace bus {
class CBus;
} // namespace bus

namespace store {

// What a desk knows of the journal between its looks, so that a look costs what was appended
// since the last one, however long the day. The journal is read from its end back only as far
// as a question needs, at most once in the desk's life, and forward only for what other desks
// appended. Each bus's records in force are kept per seat, the latest few: what a void could
// uncover. Every look and question is made under the folder's lock.
class CJournalIndex {
public:
    // More voids than this of one seat's records in force in a row take a reading back again.
    static constexpr std::size_t keptPerSeat = 4;

    // The journal, open at descriptor and status its fstat: takes in the whole lines appended
    // since the last look, or starts again from the end when it is another file, shorter than
    // what was read, or not the same bytes where the last look ended.
    FileProblem look(int descriptor, const struct stat& status);
    // There is no journal: nothing is in force.
    void lookAtNone();

    // Where the last whole line ends: a record goes there, and what follows is no record yet.
    [[nodiscard]] off_t wholeEnd() const { return end; }
    // The journal's size at the last look.
    [[nodiscard]] off_t size() const { return fileSize; }

    // Reads back until each bus has its last record in force, or the start.
    FileProblem reachLastOf(std::span<bus::CBus* const> buses);
    // The bus's last record in force, its file as loaded judging a last line without its end.
    FileProblem lastInForce(const bus::CBus& bus, std::optional<JournalRecord>& last);
    // The id of the record that sold the seat, when a sale of it is in force; empty when not.
    FileProblem saleInForce(const bus::CBus& bus, int seat, std::string& id);

    // The desk's own record, written just now at wholeEnd() as text, the text ending its line.
    void wrote(const JournalRecord& record, std::string_view text);

private:
    struct KeptRecord {
        off_t start; // where its line starts
        JournalRecord record;
    };
    struct SeatRecords {
        std::vector<KeptRecord> inForce; // oldest first
        bool dropped = false;            // older ones in force were not kept
    };
    struct BusRecords {
        std::map<int, SeatRecords> seats;  // by the seat number the records name
        std::set<std::string> voidedAhead; // ids voided after the frontier
    };
    // What a question asks of one bus: a record in force that matters to it.
    struct Question {
        std::string_view bus;
        std::optional<int> seat;                 // any seat when none
        std::optional<std::string> voidedByTail; // a last line without its end voids this id
    };
    // unsure: voids by a last line without its end took every kept record of a seat that had
    // more, so only a whole reading tells.
    enum class Found { record, none, unsure };

    // Forgets what was read of another file or an older one; findWholeEnd reads it anew.
    void startOver(const struct stat& status);
    FileProblem findWholeEnd();
    // Forgets the records read, to read them back again from the end.
    void forgetRead();
    // Takes in the whole lines after end; same turns false when the bytes before it changed.
    FileProblem readForward(bool& same);
    FileProblem keepEndBytes();
    void takeLine(std::string_view line, off_t start);
    void takeForward(JournalRecord record, off_t start);
    // The next line back from the frontier, with what it held in force, if anything; more is
    // false at the start or on a failed read.
    FileProblem readBack(bool& more, std::optional<KeptRecord>& inForce, std::string& bus);
    // The last line without its end, when the bus's file bears it out as a record.
    FileProblem tailRecordOf(const bus::CBus& bus, std::optional<JournalRecord>& tail);
    // The operation of the last record before the last line that a void there would undo.
    FileProblem voidedOperation(const JournalRecord& voiding,
                                std::optional<JournalOperation>& operation);
    // The latest kept record in force the question matches; none when it is further back.
    Found inForceHeld(const Question& question, const KeptRecord*& found) const;
    // The last record in force of the bus, or of one seat of it, read back as far as needed.
    FileProblem answer(const bus::CBus& bus, std::optional<int> seat,
                       std::optional<JournalRecord>& inForce);
    // The same from the whole journal, for what the kept records cannot tell.
    FileProblem wholeReading(const bus::CBus& bus, std::optional<int> seat,
                             std::optional<JournalRecord>& inForce);

    int descriptor = -1;
    bool identified = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t fileSize = 0;
    off_t end = 0;        // where the last whole line read ends
    std::string endBytes; // the bytes just before end, as read
    std::string tail;     // the bytes after end: a line without its end
    bool tailOverlong = false;
    off_t frontier = 0; // the lines before it are not read yet
    std::optional<CBackwardLines> back;
    bool lost = false; // voids took every kept record of a seat that had more
    std::map<std::string, BusRecords, std::less<>> buses;
};

} // namespace store
