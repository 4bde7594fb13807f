// What the clerk's terminal sends under each locale: UTF-8 with no locale set, Latin-1 bytes
// under a UTF-8 locale, bytes that decode to nothing, a Tab. The desk must show what was typed,
// store it in Windows-1252, and never take a byte it cannot decode for the end of input.

#include "desk_test_fixture.h"
#include "piped_run.h"

#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <string>

namespace {

using harness::Environment;

const Environment noLocale{{"LANG", std::nullopt}};
const Environment cLocale{{"LANG", "C"}};
const Environment posixForEverything{{"LANG", std::nullopt}, {"LC_ALL", "POSIX"}};
const Environment utf8Locale{{"LANG", "C.UTF-8"}};

// The n with a tilde as a UTF-8 terminal sends and shows it, as a Latin-1 terminal sends it, and
// as the bus file stores it.
const std::string enyeUtf8 = "\xC3\xB1";
const std::string enyeLatin1 = "\xF1";
const std::string enye1252 = "\xF1";

std::string seatLine(const std::string& busFile, int seat) {
    std::size_t begin = 0;
    for (int line = 1; line < 5 + seat && begin != std::string::npos; ++line) {
        begin = busFile.find('\n', begin);
        begin = begin == std::string::npos ? begin : begin + 1;
    }
    return begin == std::string::npos ? ""
                                      : busFile.substr(begin, busFile.find('\n', begin) - begin);
}

// The desk under a locale, walked to the sale's name prompt for seat 2 of bus 1 past the route
// summary, whose "Niños" must read there as panelText (on the screen, or in the bytes sent).
class LocaleDeskTest : public harness::DeskTest {
protected:
    void walkToTheNamePrompt(const std::string& panelText, bool inTheBytes) {
        ASSERT_NO_FATAL_FAILURE(openDesk());
        term.sendKeys("1");
        ASSERT_TRUE(term.waitForText(texts::continuePrompt));
        const std::string shown = inTheBytes ? term.bytesSince(0) : term.screenText();
        EXPECT_NE(shown.find(panelText), std::string::npos);
        term.sendKeys("s");
        ASSERT_NO_FATAL_FAILURE(waitForRouteScreen());
        term.sendKeys("1");
        ASSERT_TRUE(term.waitForText(texts::seatPrompt));
        term.sendLine("2");
        ASSERT_TRUE(term.waitForText(texts::namePrompt));
    }
};

struct TypedName {
    const char* name;
    Environment locale;
    std::string typed;     // the bytes the terminal sends for the name
    bool enterInSameBurst; // Enter in the same write, as a paste or a fast typist sends it
    std::string echo;      // the row the name is typed on, as the screen shows it
    std::string shown;     // the name in the confirmation, as the screen shows it
    std::string stored;    // the name in the bus file
};

void PrintTo(const TypedName& row, std::ostream* out) {
    *out << row.name;
}

class TypedNameTest : public LocaleDeskTest, public ::testing::WithParamInterface<TypedName> {};

TEST_P(TypedNameTest, IsShownStoredAndTheDeskGoesOn) {
    const TypedName& row = GetParam();
    deskEnvironment = row.locale;
    writeEmptyBusFiles();
    // The panel's Windows-1252 text shows as the same characters under every locale.
    ASSERT_NO_FATAL_FAILURE(walkToTheNamePrompt("Ni" + enyeUtf8 + "os", false));

    if (row.enterInSameBurst) {
        term.sendLine(row.typed);
    } else {
        term.sendKeys(row.typed);
        EXPECT_TRUE(term.waitUntil([&] { return leftOfMap(4) == row.echo; }))
            << "the name is echoed as '" << leftOfMap(4) << "'";
        term.sendKeys("\r");
    }
    ASSERT_TRUE(term.waitForText(harness::lastTicketType));
    EXPECT_EQ(leftOfMap(4), row.echo);
    term.sendKeys("1");
    ASSERT_TRUE(term.waitForText(texts::answerHint));
    EXPECT_EQ(leftOfMap(15), "A nombre de........ " + row.shown);
    term.sendKeys("s");
    ASSERT_NO_FATAL_FAILURE(waitForRouteScreen());
    EXPECT_EQ(seatLine(busFile(1), 2), "2 A 150 1 " + row.stored);
    ASSERT_NO_FATAL_FAILURE(leaveDesk());
}

INSTANTIATE_TEST_SUITE_P(
    Locales, TypedNameTest,
    ::testing::Values(
        TypedName{"Utf8WithNoLocale", noLocale, "Pe" + enyeUtf8 + "a", false, "Pe" + enyeUtf8 + "a",
                  "Pe" + enyeUtf8 + "a", "Pe" + enye1252 + "a"},
        TypedName{"Utf8WithNoLocaleInOneBurst", noLocale, "Pe" + enyeUtf8 + "a", true,
                  "Pe" + enyeUtf8 + "a", "Pe" + enyeUtf8 + "a", "Pe" + enye1252 + "a"},
        TypedName{"Utf8UnderTheCLocale", cLocale, "Pe" + enyeUtf8 + "a", true,
                  "Pe" + enyeUtf8 + "a", "Pe" + enyeUtf8 + "a", "Pe" + enye1252 + "a"},
        TypedName{"Utf8UnderPosixForEverything", posixForEverything, "Pe" + enyeUtf8 + "a", false,
                  "Pe" + enyeUtf8 + "a", "Pe" + enyeUtf8 + "a", "Pe" + enye1252 + "a"},
        // A Latin-1 terminal under a UTF-8 locale: the byte decodes to nothing.
        TypedName{"Latin1UnderUtf8", utf8Locale, "Pe" + enyeLatin1 + "a", false, "Pe?a", "Pe?a",
                  "Pe?a"},
        TypedName{"Latin1UnderUtf8InOneBurst", utf8Locale, "Pe" + enyeLatin1 + "a", true, "Pe?a",
                  "Pe?a", "Pe?a"},
        // The first byte of a UTF-8 character, then a letter: the letter is kept.
        TypedName{"Utf8CutShort", utf8Locale,
                  "Pe\xC3"
                  "a",
                  true, "Pe?a", "Pe?a", "Pe?a"},
        // The name is one word: a Tab ends it as a blank does, and moves to the next tab stop.
        TypedName{"TabEndsTheName", utf8Locale, "Ana\tMaria", false, "Ana     Maria", "Ana",
                  "Ana"}),
    [](const ::testing::TestParamInfo<TypedName>& param) { return param.param.name; });

enum class Place { mainMenu, saleQuestion };

struct KeyAtAMenu {
    const char* name;
    Environment locale;
    Place place;
    std::string bytes; // sent before the key that must work
    bool oneBurst;     // the bytes and that key in one write
};

void PrintTo(const KeyAtAMenu& row, std::ostream* out) {
    *out << row.name;
}

class KeyAtAMenuTest : public harness::DeskTest, public ::testing::WithParamInterface<KeyAtAMenu> {
protected:
    void sendThenKey(const std::string& key) {
        const KeyAtAMenu& row = GetParam();
        if (row.oneBurst) {
            term.sendKeys(row.bytes + key);
        } else {
            term.sendKeys(row.bytes);
            term.sendKeys(key);
        }
    }
};

// A letter no menu uses, or bytes no character comes of, are no reason to stop: the menu reads
// the next key as usual, and bytes that decode to nothing are not even a "no".
TEST_P(KeyAtAMenuTest, TheKeyAfterThemIsReadAsUsual) {
    const KeyAtAMenu& row = GetParam();
    deskEnvironment = row.locale;
    writeEmptyBusFiles();
    ASSERT_NO_FATAL_FAILURE(openDesk());
    if (row.place == Place::mainMenu) {
        sendThenKey("1");
        ASSERT_TRUE(term.waitForText(texts::continuePrompt));
        term.sendKeys("s");
        ASSERT_NO_FATAL_FAILURE(waitForRouteScreen());
    } else {
        ASSERT_NO_FATAL_FAILURE(enterRoute(1));
        ASSERT_NO_FATAL_FAILURE(chooseTicket(3, "Luis", "1"));
        ASSERT_TRUE(term.waitForText(texts::answerHint));
        sendThenKey("s");
        ASSERT_NO_FATAL_FAILURE(waitForRouteScreen());
        EXPECT_EQ(seatLine(busFile(1), 3), "3 A 150 1 Luis");
    }
    ASSERT_NO_FATAL_FAILURE(leaveDesk());
}

INSTANTIATE_TEST_SUITE_P(
    Locales, KeyAtAMenuTest,
    ::testing::Values(
        KeyAtAMenu{"Utf8LetterWithNoLocale", noLocale, Place::mainMenu, enyeUtf8, false},
        KeyAtAMenu{"Latin1ByteUnderUtf8", utf8Locale, Place::mainMenu, enyeLatin1, false},
        KeyAtAMenu{"Latin1ByteUnderUtf8InOneBurst", utf8Locale, Place::mainMenu, enyeLatin1, true},
        KeyAtAMenu{"Latin1ByteAtTheSaleQuestion", utf8Locale, Place::saleQuestion, enyeLatin1,
                   true}),
    [](const ::testing::TestParamInfo<KeyAtAMenu>& param) { return param.param.name; });

// A Latin-1 terminal under a Latin-1 locale: the character set is used as it is, so the desk
// writes and reads single Latin-1 bytes. The locale is built for the test, as few machines
// carry one.
class Latin1LocaleTest : public LocaleDeskTest {
protected:
    static void SetUpTestSuite() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "taquilla-locale-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) {
            return;
        }
        localeFolder = pattern;
        harness::runPiped(
            "localedef",
            {"-c", "-i", "es_MX", "-f", "ISO-8859-1", localeFolder + "/" + latin1Locale}, "",
            localeFolder);
    }

    static void TearDownTestSuite() {
        std::error_code ignored;
        std::filesystem::remove_all(localeFolder, ignored);
    }

    static constexpr const char* latin1Locale = "es_MX.ISO-8859-1";
    static inline std::string localeFolder;
};

TEST_F(Latin1LocaleTest, WritesAndReadsLatin1AsBefore) {
    ASSERT_TRUE(std::filesystem::exists(localeFolder + "/" + latin1Locale + "/LC_CTYPE"))
        << "localedef could not build " << latin1Locale << " (Debian package locales)";
    deskEnvironment = {{"LOCPATH", localeFolder}, {"LANG", latin1Locale}};
    writeEmptyBusFiles();
    ASSERT_NO_FATAL_FAILURE(walkToTheNamePrompt("Ni" + enyeLatin1 + "os", true));
    const std::size_t typing = term.mark();
    term.sendLine("Pe" + enyeLatin1 + "a");
    ASSERT_TRUE(term.waitForText(harness::lastTicketType));
    EXPECT_NE(term.bytesSince(typing).find("Pe" + enyeLatin1 + "a"), std::string::npos)
        << "the name was not echoed in Latin-1";
    term.sendKeys("1");
    ASSERT_TRUE(term.waitForText(texts::answerHint));
    term.sendKeys("s");
    ASSERT_NO_FATAL_FAILURE(waitForRouteScreen());
    EXPECT_EQ(seatLine(busFile(1), 2), "2 A 150 1 Pe" + enye1252 + "a");
    ASSERT_NO_FATAL_FAILURE(leaveDesk());
}

} // namespace
