// Bytes as a terminal sends them, decoded one at a time under a UTF-8 locale: what each sequence
// gives the desk, and that nothing after an undecodable sequence is lost.

#include "character_decoder.h"

#include <clocale>
#include <deque>
#include <gtest/gtest.h>
#include <ostream>
#include <string>
#include <vector>

namespace {

using console::CCharacterDecoder;
// Of the same int type as the codes, so a row can list it among the characters it expects.
constexpr int undecodable = CCharacterDecoder::undecodable;

struct Sequence {
    const char* what;
    std::string bytes;
    bool cutShort; // the input ends after the bytes
    std::vector<int> codes;
};

// GoogleTest finds this by argument-dependent lookup and prints the row's description in a
// failure.
void PrintTo(const Sequence& row, std::ostream* out) {
    *out << row.what;
}

class CharacterDecoderTest : public ::testing::TestWithParam<Sequence> {
protected:
    // The locale is shared by the whole process, and a fatal failure here keeps the test body from
    // running.
    void SetUp() override { ASSERT_NE(std::setlocale(LC_CTYPE, "C.UTF-8"), nullptr); }
    void TearDown() override { std::setlocale(LC_CTYPE, "C"); }
};

TEST_P(CharacterDecoderTest, GivesWindows1252CodesAndOneMarkPerUndecodableSequence) {
    CCharacterDecoder decoder;
    std::deque<int> decoded;
    for (const char byte : GetParam().bytes) {
        // Where char is signed, 0xC3 would be negative; the cast makes it 195.
        decoder.decode(static_cast<unsigned char>(byte), decoded);
    }
    // For "a\xE2\x82" the two bytes still waiting give one mark together, and with nothing waiting
    // no mark is added.
    if (GetParam().cutShort) {
        decoder.abandon(decoded);
    }
    EXPECT_EQ(std::vector<int>(decoded.begin(), decoded.end()), GetParam().codes);
}

// A byte that breaks a sequence is judged afresh: in C3 C3 B1 the first C3 gives the mark and the
// second joins B1 as 0xF1. C0 begins no valid character, so C0 AF gives two marks.
INSTANTIATE_TEST_SUITE_P(
    Utf8, CharacterDecoderTest,
    ::testing::Values(
        Sequence{"ASCII", "Ana", false, {'A', 'n', 'a'}},
        Sequence{"n with tilde", "Pe\xC3\xB1", false, {'P', 'e', 0xF1}},
        Sequence{"euro sign, in Windows-1252's own range", "\xE2\x82\xAC", false, {0x80}},
        Sequence{"a character Windows-1252 lacks", "\xCE\xA9", false, {'?'}},
        Sequence{"a Latin-1 byte, then a letter",
                 "\xF1"
                 "a",
                 false,
                 {undecodable, 'a'}},
        Sequence{"a lead byte, then another character", "\xC3\xC3\xB1", false, {undecodable, 0xF1}},
        Sequence{"a continuation byte alone",
                 "\xB1"
                 "a",
                 false,
                 {undecodable, 'a'}},
        Sequence{"an overlong slash", "\xC0\xAF", false, {undecodable, undecodable}},
        Sequence{"a character begun when the input ends", "a\xE2\x82", true, {'a', undecodable}},
        Sequence{"nothing begun when the input ends", "a", true, {'a'}}));

} // namespace
