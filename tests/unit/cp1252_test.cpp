// Names kept in UTF-8 by a base come back to the desk's Windows-1252 byte for byte, and text
// that is not UTF-8 never turns into another character.

#include "encoding/cp1252.h"

#include <gtest/gtest.h>
#include <string>

namespace {

struct Conversion {
    const char* name;
    std::string utf8;
    std::string cp1252;
};

void PrintTo(const Conversion& row, std::ostream* out) {
    *out << row.name;
}

class Cp1252FromUtf8Test : public ::testing::TestWithParam<Conversion> {};

TEST_P(Cp1252FromUtf8Test, GivesTheWindows1252Bytes) {
    EXPECT_EQ(encoding::cp1252FromUtf8(GetParam().utf8), GetParam().cp1252);
}

INSTANTIATE_TEST_SUITE_P(
    Encoding, Cp1252FromUtf8Test,
    ::testing::Values(Conversion{"Ascii", "O'Brien\\", "O'Brien\\"},
                      Conversion{"Latin1",
                                 "Pe\xc3\xb1"
                                 "a\xc3\x81",
                                 "Pe\xf1"
                                 "a\xc1"},
                      // The characters Windows-1252 keeps where Latin-1 has controls.
                      Conversion{"UpperControlRange", "\xe2\x82\xac\xc5\xa0\xc5\xb8\xe2\x80\xb0",
                                 "\x80\x8a\x9f\x89"},
                      Conversion{"CharacterItLacks",
                                 "a\xe4\xb8\xad"
                                 "b",
                                 "a?b"},
                      Conversion{"FourByteCharacter", "\xf0\x9f\x98\x80", "?"},
                      Conversion{"LoneContinuationByte",
                                 "a\x80"
                                 "b",
                                 "a?b"},
                      Conversion{"CutShort", "a\xc3", "a?"},
                      Conversion{"LeadWithoutContinuation",
                                 "\xc3"
                                 "a",
                                 "?a"}),
    [](const ::testing::TestParamInfo<Conversion>& param) { return param.param.name; });

TEST(Cp1252RoundTrip, EveryByteComesBackAsItWas) {
    std::string every;
    for (int byte = 1; byte < 256; ++byte) {
        every += static_cast<char>(byte);
    }
    const std::string back = encoding::cp1252FromUtf8(encoding::utf8FromCp1252(every));
    // The five bytes Windows-1252 leaves undefined are '?' on the way out already.
    for (std::size_t at = 0; at < every.size(); ++at) {
        const auto byte = static_cast<unsigned char>(every[at]);
        const bool undefined =
            byte == 0x81 || byte == 0x8D || byte == 0x8F || byte == 0x90 || byte == 0x9D;
        EXPECT_EQ(back[at], undefined ? '?' : every[at]) << "byte " << static_cast<int>(byte);
    }
}

} // namespace
