#pragma once

#include <string>
#include <string_view>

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

// A record's fields as JournalRecord has them, seen in the text they were read from, so that a
// reading of the whole journal copies none of them.
struct JournalRecordView {
    std::string_view id;
    std::string_view moment;
    std::string_view window;
    JournalOperation operation = JournalOperation::sale;
    std::string_view bus;
    std::string_view seat;
    std::string_view type;
    std::string_view price;
    std::string_view passenger;
};

} // namespace store
