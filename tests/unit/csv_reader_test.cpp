#include "app/csv_reader.h"

#include <gtest/gtest.h>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace {

struct ReaderCase {
    const char* name;
    std::string text;
    std::vector<app::CsvRecord> records; // every record the text holds, in order; a broken
                                         // one with no fields
};

void PrintTo(const ReaderCase& row, std::ostream* stream) {
    *stream << row.name;
}

class CsvReaderTest : public testing::TestWithParam<ReaderCase> {};

TEST_P(CsvReaderTest, ReadsEveryRecord) {
    const ReaderCase& row = GetParam();
    app::CCsvReader reader(row.text);
    for (const app::CsvRecord& expected : row.records) {
        const std::optional<app::CsvRecord> record = reader.next();
        ASSERT_TRUE(record.has_value()) << "the text ended early";
        EXPECT_EQ(record->wellFormed, expected.wellFormed);
        // What a broken record held is of no use to anyone.
        if (expected.wellFormed) {
            EXPECT_EQ(record->fields, expected.fields);
        }
    }
    EXPECT_FALSE(reader.next().has_value()) << "more records than expected";
}

const app::CsvRecord nextLine{{"b", "2"}, true};

INSTANTIATE_TEST_SUITE_P(
    Csv, CsvReaderTest,
    testing::Values(
        ReaderCase{"empty", "", {}},
        ReaderCase{"plainFields",
                   "a,b,c\r\nd,e,f\r\n",
                   {{{"a", "b", "c"}, true}, {{"d", "e", "f"}, true}}},
        ReaderCase{"lastLineWithoutLineEnd", "a,1\r\nb,2", {{{"a", "1"}, true}, nextLine}},
        ReaderCase{"emptyFields", ",,\r\n", {{{"", "", ""}, true}}},
        ReaderCase{"emptyLine", "\r\nb,2\r\n", {{{""}, true}, nextLine}},
        ReaderCase{"commaQuoteAndAccent",
                   "x,\"L\xC3\xB3pez, \"\"el G\xC3\xBC"
                   "ero\"\"\"\r\n",
                   {{{"x", "L\xC3\xB3pez, \"el G\xC3\xBC"
                           "ero\""},
                     true}}},
        ReaderCase{"quotedLineEnd", "\"a\r\nb\",c\r\nb,2\r\n", {{{"a\r\nb", "c"}, true}, nextLine}},
        ReaderCase{"quotedEmpty", "\"\",x\r\n", {{{"", "x"}, true}}},
        // A bare LF is text: only CRLF ends a record.
        ReaderCase{"bareLineFeed", "a\nb,2\r\n", {{{"a\nb", "2"}, true}}},
        ReaderCase{"quoteInsideField", "a\"b,c\r\nb,2\r\n", {{{}, false}, nextLine}},
        ReaderCase{"textAfterClosingQuote", "\"a\"b,c\r\nb,2\r\n", {{{}, false}, nextLine}},
        // A line cut in a quoted field swallows the rest: nothing after it can be trusted.
        ReaderCase{"unclosedQuote", "a,\"b\r\nc,d", {{{}, false}}}),
    [](const testing::TestParamInfo<ReaderCase>& testCase) { return testCase.param.name; });

} // namespace
