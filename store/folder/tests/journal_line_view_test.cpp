#include "journal_line_view.h"
#include "journal_records.h"

#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace {

using store::JournalLine;
using store::JournalRecord;
using store::recordViewOfLine;

// The line as readJournalRecords reads it out of a journal whose only line it is, a bus file
// bearing out a sale or a cancellation there without its line end.
std::optional<JournalRecord> readWhole(const std::string& line, bool ended) {
    std::optional<JournalRecord> read;
    const int skipped = store::readJournalRecords(
        line + (ended ? "\n" : ""),
        [](const JournalRecord& record) {
            return record.operation == store::JournalOperation::sale
                       ? store::SeatEvidence::holdsTicket
                       : store::SeatEvidence::lacksTicket;
        },
        [&](JournalRecord& record) { read = record; });
    EXPECT_EQ(skipped, read ? 0 : 1) << line;
    return read;
}

// The line read on its own, without a copy where it has neither quotes nor marks, reads as the
// CSV reader reads it in the whole journal.
TEST(JournalLineViewTest, ReadsEveryLineAsTheWholeJournalReadsIt) {
    const std::vector<std::string> lines{
        "1-2-3,2026-12-22T08:01:12-06:00,ana@pts/3,venta,bux1,4,E,127.5,Ana\r",
        "1-2-3,2026-12-22T08:01:12-06:00,ana@pts/3,cancelacion,bux1,4,E,127.5,Ana",
        "1-2-3,2026-12-22T08:01:12-06:00,ana@pts/3,anulacion,bux1,4,E,127.5,\r",
        "1-2-3,2026-12-22T08:01:12-06:00,\"'@luis@pts/4\",venta,bux2,15,A,300,\"de \"\"la\"\", "
        "casa\"\r",
        "1-2-3,2026-12-22T08:01:12-06:00,ana@pts/3,venta,bux1,4,E,127.5,'Brien\r",
        "1-2-3,2026-12-22T08:01:12-06:00,ana@pts/3,venta,bux1,4,E,127.5,\"'=cmd\"\r",
        "1-2-3,2026-12-22T08:01:12-06:00,ana@pts/3,venta,bux1,4,E,127.5,A\rna\r\r",
        "1-2-3,2026-12-22T08:01:12-06:00,ana@pts/3,venta,bux1,4,E,127.5,\"Ana\"\r",
        "1-2-3,2026-12-22T08:01:12-06:00,ana@pts/3,venta,bux1,4,E,127.5,\"An\"a\r",
        "1-2-3,2026-12-22T08:01:12-06:00,ana@pts/3,venta,bux1,4,E,127.5,\"Ana\r",
        "1-2-3,2026-12-22T08:01:12-06:00,ana@pts/3,venta,bux1,4,E,127.5,Ana,\r",
        "1-2-3,2026-12-22T08:01:12-06:00,ana@pts/3,venta,bux1,4,E,127.5\r",
        "1-2-3,2026-12-22T08:01:12-06:00,ana@pts/3,vendido,bux1,4,E,127.5,Ana\r",
        "1-2-3,2026-12-22T08:01:12-06:00,ana@pts/3,'venta,bux1,4,E,127.5,Ana\r",
        ",,,venta,,,,,\r",
        "",
        "\r",
    };
    for (const std::string& line : lines) {
        // A void without its line end needs its record before it: the journal tests have it. An
        // empty text is no line at all.
        const bool voiding = line.find(",anulacion,") != std::string::npos;
        for (const bool ended : {true, false}) {
            if (!ended && (voiding || line.empty())) {
                continue;
            }
            JournalRecord unquoted;
            const std::optional<store::JournalRecordView> view =
                recordViewOfLine(JournalLine{line, ended}, unquoted);
            const std::optional<JournalRecord> whole = readWhole(line, ended);
            ASSERT_EQ(view.has_value(), whole.has_value()) << line << (ended ? " ended" : "");
            if (view) {
                const JournalRecord read = store::recordOfView(*view);
                EXPECT_EQ(read.id, whole->id);
                EXPECT_EQ(read.moment, whole->moment);
                EXPECT_EQ(read.window, whole->window) << line;
                EXPECT_EQ(read.operation, whole->operation);
                EXPECT_EQ(read.bus, whole->bus);
                EXPECT_EQ(read.seat, whole->seat);
                EXPECT_EQ(read.type, whole->type);
                EXPECT_EQ(read.price, whole->price);
                EXPECT_EQ(read.passenger, whole->passenger) << line << (ended ? " ended" : "");
            }
        }
    }
}

TEST(JournalLineViewTest, KnowsTheHeader) {
    EXPECT_TRUE(store::isJournalHeader({std::string(store::journalHeader) + '\r', true}));
    EXPECT_TRUE(store::isJournalHeader({store::journalHeader, false}));
    EXPECT_TRUE(store::isJournalHeader(
        {"\"id\",fecha,ventanilla,operacion,camion,asiento,tipo,precio,pasajero", true}));
    EXPECT_FALSE(store::isJournalHeader({std::string(store::journalHeader) + '\r', false}));
    EXPECT_FALSE(store::isJournalHeader({"id,fecha", true}));
}

} // namespace
