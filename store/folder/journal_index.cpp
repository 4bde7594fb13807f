/*
 * Remembers which records are in force for each seat of each bus, so a question can often be
 * answered without reading the whole journal. A look ties this memory to the open file by device,
 * inode, size and last bytes, then takes in the lines appended since, or starts over from the end.
 * A question goes to the unended tail first, then to the records held, then back through lines not
 * yet read. The stretch from frontier to end is what has been read, and both directions fill the
 * same buses. A look must come before questions, and wrote after an append, or the offsets no
 * longer fit the file.
 */
#include "journal_index.h"

#include "bus/bus.h"
#include "folder_io.h"
#include "journal_records.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <unistd.h>

namespace store {

namespace {

// Enough of what a look ended at to tell the same journal from one written over in place.
constexpr std::size_t checkedBytes = 16;
constexpr std::size_t forwardBlock = 65536;

// Text that starts with no number gives 0, so such a record is kept under seat 0.
int seatOf(const JournalRecord& record) {
    return std::atoi(record.seat.c_str());
}

// Up to size bytes at offset; fewer only where the file ends.
FileProblem readAt(int descriptor, off_t offset, std::size_t size, std::string& bytes) {
    bytes.resize(size);
    std::size_t got = 0;
    const FileProblem problem = store::readAt(descriptor, offset, bytes, got);
    bytes.resize(got);
    return problem;
}

// With no seat asked for, a record of whichever seat answers.
bool answers(const JournalRecord& record, std::optional<int> seat) {
    return !seat || seatOf(record) == *seat;
}

} // namespace

// With the frontier at 0 and no tail, questions find nothing and read nothing. Clearing identified
// makes the next look at a file start over, whatever its inode.
void CJournalIndex::lookAtNone() {
    identified = false;
    descriptor = -1;
    fileSize = 0;
    end = 0;
    endBytes.clear();
    tail.clear();
    tailOverlong = false;
    frontier = 0;
    back.reset();
    lost = false;
    buses.clear();
}

FileProblem CJournalIndex::look(int file, const struct stat& status) {
    // The backward reader was made on the old descriptor. The records held stay, since the same
    // file may only have been opened again; the next test decides that.
    if (file != descriptor) {
        back.reset();
        descriptor = file;
    }
    // A file shorter than the whole lines already read has lost some of them, so records held may
    // be gone. One that lost only its unended tail still reaches end and is read forward as usual.
    if (!identified || status.st_dev != device || status.st_ino != inode || status.st_size < end) {
        startOver(status);
        return findWholeEnd();
    }
    fileSize = status.st_size;
    bool same = true;
    if (const FileProblem problem = readForward(same)) {
        return problem;
    }
    if (!same) {
        startOver(status);
        return findWholeEnd();
    }
    // Tested only after the forward reading, which is where a void can empty a seat's list.
    if (lost) {
        forgetRead();
    }
    return {};
}

void CJournalIndex::startOver(const struct stat& status) {
    identified = true;
    device = status.st_dev;
    inode = status.st_ino;
    fileSize = status.st_size;
    buses.clear();
    back.reset();
    lost = false;
}

// Unlike startOver this keeps end, its bytes and the tail, which still fit the file. Only the
// records go, and with the frontier back at end the next question reads them again.
void CJournalIndex::forgetRead() {
    buses.clear();
    back.reset();
    frontier = end;
    lost = false;
}

// Nothing is read into the buses here: frontier and end meet, and questions read back from there
// as far as they need.
FileProblem CJournalIndex::findWholeEnd() {
    tail.clear();
    tailOverlong = false;
    end = fileSize;
    frontier = end;
    // Almost always the journal ends with its line end, which one byte tells.
    std::string last;
    if (const FileProblem problem =
            readAt(descriptor, std::max<off_t>(0, fileSize - 1), fileSize > 0 ? 1 : 0, last)) {
        return problem;
    }
    if (!last.empty() && last != "\n") {
        // The reader takes the unended line first and so stands at its start, which becomes the
        // frontier. It is kept, and readBack goes on from that very place.
        back.emplace(descriptor, fileSize);
        const std::optional<BackwardLine> unended = back->previous();
        if (!unended) {
            const FileProblem problem = back->problem();
            back.reset();
            return problem;
        }
        end = unended->start;
        frontier = end;
        tailOverlong = unended->overlong;
        tail = unended->text;
    }
    return keepEndBytes();
}

FileProblem CJournalIndex::keepEndBytes() {
    // A journal shorter than the bytes checked gives what it has: with end at 10, from is 0 and
    // ten bytes are kept.
    const off_t from = std::max<off_t>(0, end - static_cast<off_t>(checkedBytes));
    return readAt(descriptor, from, static_cast<std::size_t>(end - from), endBytes);
}

// Starts from end, not from the old tail, so a line unended at the last look is read again whole
// once its line end has come. Clears same, taking in nothing, when the bytes before end differ.
FileProblem CJournalIndex::readForward(bool& same) {
    // One read sees both whether the journal still holds what ended the last look and what
    // came after it.
    off_t at = end - static_cast<off_t>(endBytes.size());
    bool checked = false;
    off_t lineStart = end;
    std::string pending;
    bool overlong = false;
    std::string block;
    while (at < fileSize) {
        // The bytes checked come on top of the block. With end at 1000 and 16 bytes kept, reading
        // starts at 984 and asks for at most 65552 bytes, or 96 if the file is 1080 long.
        const auto wanted = static_cast<std::size_t>(
            std::min<off_t>(static_cast<off_t>(forwardBlock + endBytes.size()), fileSize - at));
        if (const FileProblem problem = readAt(descriptor, at, wanted, block)) {
            return problem;
        }
        std::string_view rest(block);
        at += static_cast<off_t>(block.size());
        if (!checked) {
            if (!rest.starts_with(endBytes)) {
                same = false;
                return {};
            }
            rest.remove_prefix(endBytes.size());
            checked = true;
        }
        // The file ended before the size its status gave; without this the loop would not end.
        if (block.empty()) {
            break;
        }
        for (std::size_t lineEnd = rest.find('\n'); lineEnd != std::string_view::npos;
             lineEnd = rest.find('\n')) {
            if (!overlong) {
                pending.append(rest.substr(0, lineEnd));
                takeLine(pending, lineStart);
            }
            pending.clear();
            overlong = false;
            // The offset just past this line end. With at 1080, 80 bytes in rest and the line end
            // at index 59, 20 bytes follow it, so the next line starts at 1060.
            lineStart = at - static_cast<off_t>(rest.size() - lineEnd - 1);
            rest.remove_prefix(lineEnd + 1);
        }
        if (!overlong) {
            pending.append(rest);
            // A line too long is dropped rather than gathered in memory. Its line end still moves
            // lineStart on, so the lines after it keep their right offsets.
            if (pending.size() > CBackwardLines::longestLine) {
                pending.clear();
                overlong = true;
            }
        }
    }
    if (!checked && !endBytes.empty()) {
        same = false;
        return {};
    }
    // The bytes kept belong before end, so they are read anew only when at least one whole line
    // was added.
    const bool moved = lineStart != end;
    end = lineStart;
    tail = std::move(pending);
    tailOverlong = overlong;
    return moved ? keepEndBytes() : FileProblem{};
}

void CJournalIndex::takeLine(std::string_view line, off_t start) {
    if (std::optional<JournalRecord> record = recordOfLine(line)) {
        takeForward(std::move(*record), start);
    }
}

// For records newer than those held: they go to the back of the seat's list, which stays in file
// order, and the oldest falls out when the list is too long.
void CJournalIndex::takeForward(JournalRecord record, off_t start) {
    BusRecords& bus = buses[record.bus];
    if (record.operation == JournalOperation::voiding) {
        for (auto& [number, seat] : bus.seats) {
            const auto voided = std::erase_if(
                seat.inForce, [&](const KeptRecord& kept) { return kept.record.id == record.id; });
            // The void took the last record held of a seat whose older ones were dropped. One of
            // those is now in force, and only another reading can tell which.
            lost = lost || (voided > 0 && seat.inForce.empty() && seat.dropped);
        }
        // Its record may be older than anything read yet.
        bus.voidedAhead.insert(std::move(record.id));
        return;
    }
    SeatRecords& seat = bus.seats[seatOf(record)];
    seat.inForce.push_back({start, std::move(record)});
    if (seat.inForce.size() > keptPerSeat) {
        seat.inForce.erase(seat.inForce.begin());
        seat.dropped = true;
    }
}

// Saves reading back what this desk has just appended. The text must stand at end, with any stub
// there already cut away. If the text begins with the header, start is the header's offset, which
// still sorts the record rightly among the others.
void CJournalIndex::wrote(const JournalRecord& record, std::string_view text) {
    const off_t start = end;
    end += static_cast<off_t>(text.size());
    fileSize = end;
    endBytes += text;
    // Keeps the last 16 bytes at most: 16 held and 90 written make 106, so the first 90 go.
    endBytes.erase(0, endBytes.size() - std::min(endBytes.size(), checkedBytes));
    tail.clear();
    tailOverlong = false;
    takeForward(record, start);
    if (lost) {
        forgetRead();
    }
}

// Takes one line older than all read so far. An answer of no problem with inForce empty means only
// that this line gave no record in force, so callers go on while more holds.
FileProblem CJournalIndex::readBack(bool& more, std::optional<KeptRecord>& inForce,
                                    std::string& busName) {
    inForce.reset();
    if (!back) {
        back.emplace(descriptor, frontier);
    }
    const std::optional<BackwardLine> line = back->previous();
    more = line.has_value();
    if (!line) {
        return back->problem();
    }
    // Moved before the line is judged, so one that is overlong or no record is passed and not met
    // again.
    frontier = line->start;
    std::optional<JournalRecord> record = line->overlong ? std::nullopt : recordOfLine(line->text);
    if (!record) {
        return {};
    }
    BusRecords& bus = buses[record->bus];
    if (record->operation == JournalOperation::voiding) {
        bus.voidedAhead.insert(std::move(record->id));
        return {};
    }
    // A void stands after the record it undoes, so reading backwards meets the void first and its
    // id is waiting here.
    if (bus.voidedAhead.contains(record->id)) {
        return {};
    }
    SeatRecords& seat = bus.seats[seatOf(*record)];
    busName = record->bus;
    inForce = KeptRecord{line->start, std::move(*record)};
    if (seat.inForce.size() < keptPerSeat) {
        // Older than all the seat holds, so it goes in front. When the list is full it is not
        // kept, but the caller is still handed it in inForce.
        seat.inForce.insert(seat.inForce.begin(), *inForce);
    } else {
        seat.dropped = true;
    }
    return {};
}

// One reading back serves all the buses, ending once each has a record in force held. A bus with
// none takes it to the journal's start.
FileProblem CJournalIndex::reachLastOf(std::span<bus::CBus* const> wanted) {
    std::set<std::string, std::less<>> unfound;
    for (const bus::CBus* bus : wanted) {
        const KeptRecord* found = nullptr;
        // An unsure bus is not sought here: reading further back would not bring its dropped
        // records, and answer settles it with a whole reading.
        if (inForceHeld({bus->getBusId(), std::nullopt, std::nullopt}, found) == Found::none) {
            unfound.emplace(bus->getBusId());
        }
    }
    bool more = true;
    while (!unfound.empty() && frontier > 0 && more) {
        std::optional<KeptRecord> met;
        std::string busName;
        if (const FileProblem problem = readBack(more, met, busName)) {
            return problem;
        }
        if (met) {
            unfound.erase(busName);
        }
    }
    return {};
}

CJournalIndex::Found CJournalIndex::inForceHeld(const Question& question,
                                                const KeptRecord*& found) const {
    found = nullptr;
    const auto bus = buses.find(question.bus);
    if (bus == buses.end()) {
        return Found::none;
    }
    bool unsure = false;
    for (const auto& [number, seat] : bus->second.seats) {
        if (question.seat && number != *question.seat) {
            continue;
        }
        // Searched from the newest back, passing over the record the unended void names. The void
        // counts for this question only and the list is left as it is, since the tail may yet be
        // cut back.
        const auto top =
            std::find_if(seat.inForce.rbegin(), seat.inForce.rend(), [&](const KeptRecord& kept) {
                return !question.voidedByTail || kept.record.id != *question.voidedByTail;
            });
        if (top == seat.inForce.rend()) {
            // All records held of this seat are voided, but older ones were dropped, so what is in
            // force here is unknown. That makes the whole answer unsure even if another seat has a
            // record, for the dropped one might be later.
            unsure = unsure || seat.dropped;
            continue;
        }
        // The seats' lists are separate, so their newest records are compared by offset to find
        // the bus's last.
        if (found == nullptr || top->start > found->start) {
            found = &*top;
        }
    }
    if (unsure) {
        return Found::unsure;
    }
    return found != nullptr ? Found::record : Found::none;
}

// A void's own operation does not say what it undid, so its record is sought by id and bus, back
// from end. The reader is a separate one, leaving the frontier where it was. Finding none leaves
// operation empty.
FileProblem CJournalIndex::voidedOperation(const JournalRecord& voiding,
                                           std::optional<JournalOperation>& operation) {
    operation.reset();
    CBackwardLines lines(descriptor, end);
    while (const std::optional<BackwardLine> line = lines.previous()) {
        const std::optional<JournalRecord> record =
            line->overlong ? std::nullopt : recordOfLine(line->text);
        if (record && record->id == voiding.id && record->bus == voiding.bus &&
            record->operation != JournalOperation::voiding) {
            operation = record->operation;
            return {};
        }
    }
    return lines.problem();
}

// A last line without its line end may be a whole record or a stub. It counts only if the bus's
// seat bears it out: an unended sale needs the seat to hold its ticket, and a void of a sale needs
// the seat to lack it. A void whose record is not found is ignored.
FileProblem CJournalIndex::tailRecordOf(const bus::CBus& bus,
                                        std::optional<JournalRecord>& tailRecord) {
    tailRecord.reset();
    if (tail.empty() || tailOverlong) {
        return {};
    }
    std::optional<JournalRecord> record = recordOfLine(tail);
    if (!record || record->bus != bus.getBusId()) {
        return {};
    }
    std::optional<JournalOperation> operation = record->operation;
    const bool voiding = operation == JournalOperation::voiding;
    if (voiding) {
        if (const FileProblem problem = voidedOperation(*record, operation)) {
            return problem;
        }
    }
    // For a void, the opposite of what its record's change left.
    std::optional<SeatEvidence> needed;
    if (operation == JournalOperation::sale) {
        needed = voiding ? SeatEvidence::lacksTicket : SeatEvidence::holdsTicket;
    } else if (operation == JournalOperation::cancellation) {
        needed = voiding ? SeatEvidence::holdsTicket : SeatEvidence::lacksTicket;
    }
    if (needed && seatEvidence(bus, *record) == *needed) {
        tailRecord = std::move(record);
    }
    return {};
}

FileProblem CJournalIndex::answer(const bus::CBus& bus, std::optional<int> seat,
                                  std::optional<JournalRecord>& inForce) {
    inForce.reset();
    std::optional<JournalRecord> tailRecord;
    if (const FileProblem problem = tailRecordOf(bus, tailRecord)) {
        return problem;
    }
    Question question{bus.getBusId(), seat, std::nullopt};
    if (tailRecord && tailRecord->operation == JournalOperation::voiding) {
        // A sale or cancellation in the tail is later than all whole lines, so it answers at once
        // if it is of the seat asked for.
        question.voidedByTail = tailRecord->id;
    } else if (tailRecord && answers(*tailRecord, seat)) {
        inForce = std::move(tailRecord);
        return {};
    }
    const KeptRecord* found = nullptr;
    switch (inForceHeld(question, found)) {
    case Found::record:
        inForce = found->record;
        return {};
    case Found::unsure:
        return wholeReading(bus, seat, inForce);
    case Found::none:
        break;
    }
    bool more = true;
    // Nothing held answers, so the first match met going back is the latest. What is read on the
    // way stays in the index for later questions, and the next one starts from the new frontier.
    while (frontier > 0 && more) {
        std::optional<KeptRecord> met;
        std::string busName;
        if (const FileProblem problem = readBack(more, met, busName)) {
            return problem;
        }
        // readBack knows only voids in whole lines, so the one in the tail is applied here.
        if (met && busName == question.bus && answers(met->record, seat) &&
            (!question.voidedByTail || met->record.id != *question.voidedByTail)) {
            inForce = std::move(met->record);
            return {};
        }
    }
    return {};
}

// The way out when dropped records matter: all of the journal is read in order and the index is
// left as it was.
FileProblem CJournalIndex::wholeReading(const bus::CBus& bus, std::optional<int> seat,
                                        std::optional<JournalRecord>& inForce) {
    std::string text;
    if (const FileProblem problem = readFromStart(descriptor, [&](std::string_view chunk) {
            text.append(chunk);
            return true;
        })) {
        return problem;
    }
    const std::string_view busId = bus.getBusId();
    const BusFileWitness thisBus = [&](const JournalRecord& record) {
        // The bus at hand can witness only for its own seats.
        return record.bus == busId ? seatEvidence(bus, record) : SeatEvidence::unknown;
    };
    std::vector<JournalRecord> held;
    static_cast<void>(readJournalRecords(text, thisBus, [&](JournalRecord& record) {
        if (record.bus != busId) {
            return;
        }
        if (record.operation == JournalOperation::voiding) {
            // Records come oldest first, so a void takes out what was held before it and the last
            // one left is the latest in force.
            std::erase_if(held,
                          [&](const JournalRecord& earlier) { return earlier.id == record.id; });
            return;
        }
        if (answers(record, seat)) {
            held.push_back(std::move(record));
        }
    }));
    if (!held.empty()) {
        inForce = std::move(held.back());
    }
    return {};
}

FileProblem CJournalIndex::lastInForce(const bus::CBus& bus, std::optional<JournalRecord>& last) {
    return answer(bus, std::nullopt, last);
}

FileProblem CJournalIndex::saleInForce(const bus::CBus& bus, int seat, std::string& id) {
    std::optional<JournalRecord> inForce;
    const FileProblem problem = answer(bus, seat, inForce);
    // When the seat's last record in force is a cancellation, or the reading failed, the id is
    // empty.
    id = inForce && inForce->operation == JournalOperation::sale ? inForce->id : std::string();
    return problem;
}

} // namespace store
