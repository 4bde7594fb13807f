#include "encoding/csv.h"

#include <gtest/gtest.h>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace {

struct ReaderCase {
    const char* name;
    std::string text;
    std::vector<encoding::CsvRecord> records; // every record the text holds, in order; a broken
                                              // one with no fields
};

void PrintTo(const ReaderCase& row, std::ostream* stream) {
    *stream << row.name;
}

class CsvReaderTest : public testing::TestWithParam<ReaderCase> {};

TEST_P(CsvReaderTest, ReadsEveryRecord) {
    const ReaderCase& row = GetParam();
    encoding::CCsvReader reader(row.text);
    for (const encoding::CsvRecord& expected : row.records) {
        const std::optional<encoding::CsvRecord> record = reader.next();
        ASSERT_TRUE(record.has_value()) << "the text ended early";
        EXPECT_EQ(record->wellFormed, expected.wellFormed);
        // What a broken record held is of no use to anyone.
        if (expected.wellFormed) {
            EXPECT_EQ(record->fields, expected.fields);
        }
    }
    EXPECT_FALSE(reader.next().has_value()) << "more records than expected";
}

const encoding::CsvRecord nextLine{{"b", "2"}, true};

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
        // LF alone ends a record as CR LF does, as an editor or a Unix tool writes lines.
        ReaderCase{"bareLineFeed", "a\nb,2\r\n", {{{"a"}, true}, nextLine}},
        ReaderCase{"lineFeedsOnly", "a,1\nb,2\n", {{{"a", "1"}, true}, nextLine}},
        ReaderCase{"quotedLineFeed", "\"a\nb\",c\nb,2\n", {{{"a\nb", "c"}, true}, nextLine}},
        ReaderCase{"carriageReturnAloneIsText", "a\rb,2\r\n", {{{"a\rb", "2"}, true}}},
        ReaderCase{"badLineEndedByLineFeed", "a\"b,c\nb,2\n", {{{}, false}, nextLine}},
        ReaderCase{"quoteInsideField", "a\"b,c\r\nb,2\r\n", {{{}, false}, nextLine}},
        ReaderCase{"textAfterClosingQuote", "\"a\"b,c\r\nb,2\r\n", {{{}, false}, nextLine}},
        // A line cut in a quoted field costs only itself: what was written after it is read.
        ReaderCase{"unclosedQuote", "a,\"b\r\nb,2", {{{}, false}, nextLine}},
        ReaderCase{"unclosedQuoteAtTheEnd", "a,1\r\nb,\"2", {{{"a", "1"}, true}, {{}, false}}}),
    [](const testing::TestParamInfo<ReaderCase>& testCase) { return testCase.param.name; });

// Whether each record ended at a line end or at the end of the text.
TEST(CsvReaderTest, TellsARecordCutAtTheEndOfTheText) {
    struct Case {
        std::string text;
        std::vector<bool> lineEnded;
    };
    const std::vector<Case> cases{
        {"a\r\nb\n", {true, true}}, {"a\r\nb", {true, false}}, {"a\nb\r", {true, false}},
        {"\"a\nb", {true, false}},  {"a,\"b", {false}},        {"a\"b\nc,\"d", {true, false}},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.text);
        encoding::CCsvReader reader(row.text);
        std::vector<bool> ended;
        while (const std::optional<encoding::CsvRecord> record = reader.next()) {
            ended.push_back(record->lineEnded);
        }
        EXPECT_EQ(ended, row.lineEnded);
    }
}

struct TextFieldCase {
    const char* text;
    const char* written; // what a spreadsheet is given
};

// A field a spreadsheet would run as a formula is given as text; reading it back takes off the
// mark and nothing else.
TEST(CsvTextFieldTest, NeverStartsAFormulaAndReadsBackExactly) {
    const std::vector<TextFieldCase> cases{
        {"=cmd|'/C calc'!A0", "\"'=cmd|'/C calc'!A0\""},
        {"@SUM(1+1)", "\"'@SUM(1+1)\""},
        {"+1-1", "\"'+1-1\""},
        {"-x", "\"'-x\""},
        {"\tx", "\"'\tx\""},
        {"\rx", "\"'\rx\""},
        {"'=x", "\"''=x\""},
        {"'Brien", "\"''Brien\""},
        {"'", "\"''\""},
        {"=a,\"b\"", "\"'=a,\"\"b\"\"\""},
        {"Pe\xC3\xB1"
         "a",
         "Pe\xC3\xB1"
         "a"},
        {"a=b", "a=b"},
        {"", ""},
    };
    for (const TextFieldCase& row : cases) {
        SCOPED_TRACE(row.text);
        const std::string written = encoding::csvTextField(row.text);
        EXPECT_EQ(written, row.written);
        const std::string line = written + "\r\n";
        encoding::CCsvReader reader(line);
        const std::optional<encoding::CsvRecord> record = reader.next();
        ASSERT_TRUE(record.has_value());
        ASSERT_EQ(record->fields.size(), 1u);
        EXPECT_EQ(encoding::textOfCsvField(record->fields[0]), row.text);
    }
    // A journal written before the mark existed keeps a name that starts with one.
    EXPECT_EQ(encoding::textOfCsvField("'Brien"), "'Brien");
    EXPECT_EQ(encoding::textOfCsvField("'"), "'");
    // Numbers are not text: a negative one is written as it is.
    EXPECT_EQ(encoding::csvField("-127.50"), "-127.50");
}

} // namespace
