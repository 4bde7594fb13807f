/*
 * Checks that a journal's day is read from its first record alone, the line after the header. Each
 * row pairs a journal's text with the day expected of it, and one test body compares the two. A
 * record may break off once its date is whole; with no record, or with a date cut short or written
 * with slashes, the answer is no day.
 */
#include "journal_records.h"

#include <gtest/gtest.h>
#include <optional>
#include <string>

namespace {

constexpr char header[] = "id,fecha,ventanilla,operacion,camion,asiento,tipo,precio,pasajero";

struct JournalStart {
    const char* name;
    std::string text;
    // Compared as an optional, so where nullopt is expected even an empty string coming back fails
    // the row.
    std::optional<std::string> day;
};

void PrintTo(const JournalStart& start, std::ostream* out) {
    *out << start.name;
}

class FirstRecordDayTest : public ::testing::TestWithParam<JournalStart> {};

TEST_P(FirstRecordDayTest, IsTheDateOfTheFirstRecordOnly) {
    EXPECT_EQ(store::firstRecordDay(GetParam().text), GetParam().day);
}

INSTANTIATE_TEST_SUITE_P(
    Journals, FirstRecordDayTest,
    ::testing::Values(
        JournalStart{"TwoRecords",
                     std::string(header) + "\r\n1-2-1,2025-03-14T23:59:59-06:00,a@-,venta,bux1,1,A,"
                                           "150,x\r\n1-2-2,2025-03-15T00:00:01-06:00,a@-,venta,"
                                           "bux1,2,A,150,y\r\n",
                     "2025-03-14"},
        JournalStart{"LineFeedsOnly",
                     std::string(header) +
                         "\n1-2-1,2024-02-29T08:00:00+01:00,a@-,venta,bux1,1,A,150,x\n",
                     "2024-02-29"},
        JournalStart{"RecordCutShortAfterItsDate", std::string(header) + "\r\n1-2-1,2025-03-14",
                     "2025-03-14"},
        JournalStart{"HeaderOnly", std::string(header) + "\r\n", std::nullopt},
        JournalStart{"HeaderWithoutItsEnd", header, std::nullopt},
        JournalStart{"Empty", "", std::nullopt},
        JournalStart{"DateCutShort", std::string(header) + "\r\n1-2-1,2025-03-1", std::nullopt},
        JournalStart{"NotADate", std::string(header) + "\r\n1-2-1,2025/03/14T08:00:00,a@-\r\n",
                     std::nullopt}),
    [](const ::testing::TestParamInfo<JournalStart>& param) { return param.param.name; });

} // namespace
