/*
 * Checks the reader that walks a file's lines from a given offset back to its start. Each test
 * writes its content to a file in the fixture's folder, drains the reader through linesBack, and
 * compares the lines handed, last first, with their start offsets and their ended and overlong
 * flags. The shorter linesBack starts at the end of the content and also expects the start to be
 * reached.
 */
#include "backward_lines.h"
#include "file_descriptor.h"
#include "folder_fixture.h"

#include <fcntl.h>
#include <string>
#include <vector>

namespace {

using store::CBackwardLines;

// Owns its text, so the lines can be gathered and compared after the reader is gone.
struct HandedLine {
    std::string text;
    off_t start;
    bool ended;
    bool overlong;

    bool operator==(const HandedLine&) const = default;
};

class BackwardLinesTest : public FolderTest {
protected:
    // Every line the reader hands from end back to the start, and whether it reached it.
    static std::vector<HandedLine> linesBack(const std::string& content, off_t end,
                                             bool& reachedStart) {
        writeFile("file", content);
        const store::CFileDescriptor file(open("file", O_RDONLY | O_CLOEXEC));
        CBackwardLines lines(file.get(), end);
        std::vector<HandedLine> handed;
        while (const std::optional<store::BackwardLine> line = lines.previous()) {
            handed.push_back({std::string(line->text), line->start, line->ended, line->overlong});
        }
        // The loop ends both at the file's start and on a failed reading; only problem() tells
        // them apart.
        reachedStart = !lines.problem();
        return handed;
    }

    static std::vector<HandedLine> linesBack(const std::string& content) {
        bool reachedStart = false;
        std::vector<HandedLine> handed =
            linesBack(content, static_cast<off_t>(content.size()), reachedStart);
        EXPECT_TRUE(reachedStart);
        return handed;
    }
};

TEST_F(BackwardLinesTest, HandsTheLinesLastFirstWithWhereEachStarts) {
    struct Case {
        std::string content;
        std::vector<HandedLine> expected;
    };
    // Only the line feed is dropped: in "a\r\nbc\r\n" the carriage return stays in the text, and
    // "bc\r" starts at 3, after the three bytes of "a\r\n". A last line with no line feed, as
    // "stub", comes with ended false.
    const Case cases[] = {
        {"", {}},
        {"\n", {{"", 0, true, false}}},
        {"a\r\nbc\r\n", {{"bc\r", 3, true, false}, {"a\r", 0, true, false}}},
        {"a\nstub", {{"stub", 2, false, false}, {"a", 0, true, false}}},
        {"a\n\nb\n", {{"b", 3, true, false}, {"", 2, true, false}, {"a", 0, true, false}}},
    };
    for (const Case& testCase : cases) {
        EXPECT_EQ(linesBack(testCase.content), testCase.expected) << testCase.content;
    }
}

// Lines that straddle the blocks it reads come whole, whatever the block boundary cuts.
TEST_F(BackwardLinesTest, LinesAcrossBlocksComeWhole) {
    std::string content;
    std::vector<HandedLine> expected;
    // Lengths vary with number % 97, so block boundaries fall at different places within the
    // lines.
    for (int number = 0; content.size() < 3 * CBackwardLines::blockSize + 100; ++number) {
        const std::string line = "record-" + std::to_string(number) + std::string(number % 97, 'x');
        // Taken before the line is appended, content.size() is the offset where it starts.
        expected.insert(expected.begin(),
                        {line + '\r', static_cast<off_t>(content.size()), true, false});
        content += line + "\r\n";
    }
    EXPECT_EQ(linesBack(content), expected);
}

TEST_F(BackwardLinesTest, StartsFromTheOffsetGiven) {
    bool reachedStart = false;
    // Offset 8 is just past "two\n", which fills bytes 4 to 7, so "three" is not handed.
    const std::vector<HandedLine> handed = linesBack("one\ntwo\nthree\n", 8, reachedStart);
    EXPECT_TRUE(reachedStart);
    EXPECT_EQ(handed, (std::vector<HandedLine>{{"two", 4, true, false}, {"one", 0, true, false}}));
}

// Junk with no line end for megabytes is handed as one overlong line, never held whole.
TEST_F(BackwardLinesTest, AnOverlongLineIsHandedByItsPlaceAlone) {
    const std::string junk(3 * CBackwardLines::longestLine, 'j');
    const std::string content = "first\n" + junk + "\nlast\n";
    // The junk starts at 6, after "first\n"; its own line feed puts "last" at 7 plus its length.
    EXPECT_EQ(linesBack(content), (std::vector<HandedLine>{
                                      {"last", static_cast<off_t>(7 + junk.size()), true, false},
                                      {"", 6, true, true},
                                      {"first", 0, true, false},
                                  }));
    EXPECT_EQ(linesBack(junk), (std::vector<HandedLine>{{"", 0, false, true}}));
}

// A file cut shorter than the offset under the reader stops it, with the reason.
TEST_F(BackwardLinesTest, AFileShorterThanTheOffsetStopsTheReading) {
    // Starts true, so the false expected below must come from the reading.
    bool reachedStart = true;
    EXPECT_TRUE(linesBack("short\n", 100, reachedStart).empty());
    EXPECT_FALSE(reachedStart);
}

} // namespace
