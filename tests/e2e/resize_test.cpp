// The clerk's window resized under the desk: the screen comes back whole at once, without a
// key; while the window is too small a one-line notice stands alone, and the dialogue waits.

#include "desk_test_fixture.h"

#include <ostream>
#include <string>

namespace {

// Drives the desk to a chosen place on route 1, shrinks the window until only the notice shows,
// then enlarges it and compares snapshots from before and after. The table picks the place and the
// small size. Rows that stop inside a half-typed name also finish the sale, so the bus file shows
// whether the typed letters outlived both resizes.
enum class Place { routeScreen, typedName };

struct Resize {
    const char* name;
    Place place;
    int columns;
    int rows;
};

void PrintTo(const Resize& row, std::ostream* out) {
    *out << row.name;
}

class ResizeTest : public harness::DeskTest, public ::testing::WithParamInterface<Resize> {
protected:
    // Every row blank but the notice on the first.
    bool showsOnlyTheNotice(const std::string& notice) const {
        // The whole row must match, so text left over beside the notice fails too.
        if (term.row(1) != notice) {
            return false;
        }
        for (int row = 2; row <= term.rows(); ++row) {
            if (!term.row(row).empty()) {
                return false;
            }
        }
        return true;
    }
};

TEST_P(ResizeTest, TooSmallShowsANoticeAndBackTheScreenIsAsItWas) {
    const Resize& row = GetParam();
    writeEmptyBusFiles();
    ASSERT_NO_FATAL_FAILURE(openDesk());
    ASSERT_NO_FATAL_FAILURE(enterRoute(1));
    if (row.place == Place::typedName) {
        term.sendKeys("1");
        ASSERT_TRUE(term.waitForText(texts::seatPrompt));
        term.sendLine("2");
        ASSERT_TRUE(term.waitForText(texts::namePrompt));
        term.sendKeys("Pe");
        // Two letters from column 1 leave the cursor at column 3. Checking the echo first keeps
        // the snapshot from catching a half-drawn name, which the restored screen could never
        // equal.
        expectCursorAt(3, 4);
        ASSERT_EQ(leftOfMap(4), "Pe");
    }
    const harness::CTerminal::Snapshot before = term.snapshot();

    term.resize(row.columns, row.rows);
    const std::string notice = "Agrande la terminal a 80x24 (ahora es de " +
                               std::to_string(row.columns) + "x" + std::to_string(row.rows) + ")";
    EXPECT_TRUE(term.waitUntil([&] { return showsOnlyTheNotice(notice); }))
        << "no notice '" << notice << "' alone";

    term.resize(80, 25);
    EXPECT_TRUE(term.waitUntil([&] { return term.snapshot() == before; }))
        << "the screen did not come back as it was";

    if (row.place == Place::typedName) {
        // The dialogue went on waiting, with what was typed kept.
        term.sendLine("dro");
        ASSERT_TRUE(term.waitForText(harness::lastTicketType));
        term.sendKeys("1");
        ASSERT_TRUE(term.waitForText(texts::answerHint));
        term.sendKeys("s");
        ASSERT_NO_FATAL_FAILURE(waitForRouteScreen());
        // "Pe" from before the resize and "dro" from after make Pedro; the newlines on both sides
        // demand the complete seat line.
        EXPECT_NE(busFile(1).find("\n2 A 150 1 Pedro\n"), std::string::npos) << busFile(1);
    }
    ASSERT_NO_FATAL_FAILURE(leaveDesk());
}

// Either dimension below 80x24 is enough: 70x25 is only too narrow, 80x23 only one row short, and
// 60x20 both.
INSTANTIATE_TEST_SUITE_P(
    Window, ResizeTest,
    ::testing::Values(Resize{"NarrowerAtTheRouteScreen", Place::routeScreen, 70, 25},
                      Resize{"SmallAtTheRouteScreen", Place::routeScreen, 60, 20},
                      Resize{"ShorterAtTheRouteScreen", Place::routeScreen, 80, 23},
                      Resize{"NarrowerInATypedName", Place::typedName, 70, 25},
                      Resize{"SmallInATypedName", Place::typedName, 60, 20}),
    [](const ::testing::TestParamInfo<Resize>& param) { return param.param.name; });

} // namespace
