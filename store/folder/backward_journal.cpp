#include "backward_journal.h"

#include "backward_lines.h"
#include "journal_line_view.h"

#include <optional>

namespace store {

namespace {

// What the void's bus file must say for it to be there: the opposite of what the change it voids
// left.
SeatEvidence evidenceOfVoiding(JournalOperation voided) {
    return voided == JournalOperation::sale ? SeatEvidence::lacksTicket : SeatEvidence::holdsTicket;
}

SeatEvidence evidenceOf(JournalOperation operation) {
    return operation == JournalOperation::sale ? SeatEvidence::holdsTicket
                                               : SeatEvidence::lacksTicket;
}

bool bornOut(const BusFileWitness& witness, const JournalRecord& record, SeatEvidence needed) {
    return witness && witness(record) == needed;
}

} // namespace

FileProblem readJournalBackwards(std::string_view name, int descriptor, off_t size,
                                 const BusFileWitness& witness, CDayRecordReader& reader) {
    reader.startJournal(name);
    CBackwardLines lines(descriptor, size);
    JournalRecord unquoted;
    int skippedLines = 0;
    // A void on the last line without its line end, until the record it voids says what it needs.
    std::optional<JournalRecord> voidingStub;
    while (const std::optional<BackwardLine> line = lines.previous()) {
        const JournalLine text{line->text, line->ended};
        if (line->overlong) {
            ++skippedLines;
            continue;
        }
        if (line->start == 0 && isJournalHeader(text)) {
            continue;
        }
        const std::optional<JournalRecordView> record = recordViewOfLine(text, unquoted);
        if (!record) {
            ++skippedLines;
            continue;
        }
        if (!line->ended) {
            if (record->operation == JournalOperation::voiding) {
                voidingStub = recordOfView(*record);
                continue;
            }
            if (!bornOut(witness, recordOfView(*record), evidenceOf(record->operation))) {
                ++skippedLines;
                continue;
            }
        } else if (voidingStub && record->operation != JournalOperation::voiding &&
                   record->id == voidingStub->id && record->bus == voidingStub->bus) {
            if (bornOut(witness, *voidingStub, evidenceOfVoiding(record->operation))) {
                reader.takeRecord(viewOf(*voidingStub));
            } else {
                ++skippedLines;
            }
            voidingStub.reset();
        }
        reader.takeRecord(*record);
    }
    if (lines.problem()) {
        return lines.problem();
    }
    // A void of nothing before it is no record.
    reader.endJournal(skippedLines + (voidingStub ? 1 : 0));
    return {};
}

} // namespace store
