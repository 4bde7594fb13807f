/*
 * Checks that journal records survive being written with journalLine and read again, both as a
 * whole journal through readJournalRecords and as a lone line through recordOfLine. Both ways end
 * in expectSame, which compares two records field by field, and texts that do not hold exactly one
 * record must give none. The last test fixes the words that stand for the operations in the
 * journal.
 */
#include "journal_records.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using store::JournalOperation;
using store::JournalRecord;

// The checks don't stop at the first difference, so one run names each field that differs; a new
// field needs its own line here or its loss would pass unseen.
void expectSame(const JournalRecord& actual, const JournalRecord& expected) {
    EXPECT_EQ(actual.id, expected.id);
    EXPECT_EQ(actual.moment, expected.moment);
    EXPECT_EQ(actual.window, expected.window);
    EXPECT_EQ(actual.operation, expected.operation);
    EXPECT_EQ(actual.bus, expected.bus);
    EXPECT_EQ(actual.seat, expected.seat);
    EXPECT_EQ(actual.type, expected.type);
    EXPECT_EQ(actual.price, expected.price);
    EXPECT_EQ(actual.passenger, expected.passenger);
}

// What the desk writes is what it reads back, a formula's mark, a comma and a quote included.
TEST(JournalRecordTest, ALineReadsBackAsTheRecordWritten) {
    // The first passenger's name is split after \xB1 because a hex escape takes in every hex digit
    // that follows, and the a would become part of it.
    const std::vector<JournalRecord> written{
        {"1-2-3", "2026-12-22T08:01:12-06:00", "ana@pts/3", JournalOperation::sale, "bux1", "4",
         "E", "127.5",
         "Pe\xC3\xB1"
         "a"},
        {"1-2-4", "2026-12-22T08:05:02-06:00", "@luis@pts/4", JournalOperation::cancellation,
         "bux2", "15", "A", "300", "'=cmd|'/C"},
        {"1-2-4", "2026-12-22T08:06:00-06:00", "luis@pts/4", JournalOperation::voiding, "bux2",
         "15", "A", "300", "de \"la\", casa"},
    };
    std::string journal = std::string(store::journalHeader) + "\r\n";
    for (const JournalRecord& record : written) {
        journal += store::journalLine(record);
    }
    std::vector<JournalRecord> read;
    const int skipped = store::readJournalRecords(
        journal, {}, [&](JournalRecord& record) { read.push_back(record); });
    EXPECT_EQ(skipped, 0);
    ASSERT_EQ(read.size(), written.size());
    for (std::size_t at = 0; at < read.size(); ++at) {
        SCOPED_TRACE(at);
        expectSame(read[at], written[at]);
    }
}

// One line alone, as a reading from the journal's end hands it, reads back the same; the header
// and a line short of a column are no record.
TEST(JournalRecordTest, OneLineReadsBackAsTheRecordWritten) {
    const JournalRecord written{"1-2-4",
                                "2026-12-22T08:06:00-06:00",
                                "luis@pts/4",
                                JournalOperation::voiding,
                                "bux2",
                                "15",
                                "A",
                                "300",
                                "de \"la\", casa"};
    std::string line = store::journalLine(written);
    // The last character goes because recordOfLine is handed a line without its line feed.
    line.pop_back();
    const std::optional<JournalRecord> read = store::recordOfLine(line);
    ASSERT_TRUE(read);
    expectSame(*read, written);
    EXPECT_FALSE(store::recordOfLine(std::string(store::journalHeader) + '\r'));
    // Eight fields, where the written line has nine: the passenger is missing.
    EXPECT_FALSE(store::recordOfLine("1-2-4,2026-12-22T08:06:00-06:00,luis,venta,bux2,15,A,300\r"));
    // Two records in one text give none, rather than the first of them.
    EXPECT_FALSE(store::recordOfLine(line + "\r\n" + line));
}

TEST(JournalRecordTest, TheOperationsAreWrittenInTheJournalsWords) {
    EXPECT_STREQ(store::operationWord(JournalOperation::sale), "venta");
    EXPECT_STREQ(store::operationWord(JournalOperation::cancellation), "cancelacion");
    EXPECT_STREQ(store::operationWord(JournalOperation::voiding), "anulacion");
}

} // namespace
