#pragma once

#include <string>
#include <vector>

namespace store {

enum class JournalOperation { sale, cancellation, voiding };

// One record of the journal, each field as the desk had it: text in UTF-8, the seat and the price
// as the numbers were written.
struct JournalRecord {
    std::string id;
    std::string moment; // local time with its offset, "2026-12-22T08:01:12-06:00"
    std::string window; // "<login>@<terminal>"
    JournalOperation operation = JournalOperation::sale;
    std::string bus;
    std::string seat;
    std::string type; // the ticket type's letter
    std::string price;
    std::string passenger;
};

// The records of one journal, named as a close's warnings name it.
struct RecordedJournal {
    std::string name;
    std::vector<JournalRecord> records;
    int skippedLines = 0; // lines that were no record
};

} // namespace store
