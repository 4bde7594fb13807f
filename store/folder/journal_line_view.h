#pragma once

#include "store/journal_record.h"

#include <optional>
#include <string_view>

namespace store {

// A journal line as a reading from the file's end hands it: its text without the LF, and
// whether the LF was there.
struct JournalLine {
    std::string_view text;
    bool ended = true;
};

// Whether the line is the journal's header.
bool isJournalHeader(JournalLine line);

// The record the line holds, read as readJournalRecords reads a line (a CR before the LF is the
// line end's; on a line without its LF it is the last field's), when it is one with every column
// and a known operation. The fields are views into the line, or into unquoted when the line needs
// its quotes or marks taken off: the view lives as long as both do.
std::optional<JournalRecordView> recordViewOfLine(JournalLine line, JournalRecord& unquoted);

// The record seen as a view.
JournalRecordView viewOf(const JournalRecord& record);

// The record the view shows, as its own.
JournalRecord recordOfView(const JournalRecordView& view);

} // namespace store
