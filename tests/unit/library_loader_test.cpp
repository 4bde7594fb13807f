// The loaders of libpq and libcups: a library that cannot be opened, or that lacks a call, gives
// the failure with its reason and no table; the real ones give every call.

#include "cups_calls.h"
#include "libpq_calls.h"

#include <gtest/gtest.h>
#include <optional>
#include <ostream>
#include <string>

namespace {

struct LoadOutcome {
    bool loaded;
    std::string failure;
};

struct LoaderCase {
    const char* name;
    LoadOutcome (*load)(const char* soname);
    const char* soname;
    // The failure starts with this; nullptr when every call is found.
    const char* failureStart;
};

void PrintTo(const LoaderCase& row, std::ostream* stream) {
    *stream << row.name;
}

LoadOutcome loadLibpqFrom(const char* soname) {
    const store::LibpqLoad load = store::loadLibpq(soname);
    return {load.calls.has_value() && load.calls->PQstatus != nullptr, load.failure};
}

LoadOutcome loadCupsFrom(const char* soname) {
    const printer::CupsLoad load = printer::loadCups(soname);
    return {load.calls.has_value() && load.calls->httpConnect2 != nullptr, load.failure};
}

class LibraryLoaderTest : public testing::TestWithParam<LoaderCase> {};

TEST_P(LibraryLoaderTest, AnswersEveryCallOrTheFailureWithItsReason) {
    const LoaderCase& row = GetParam();
    const LoadOutcome outcome = row.load(row.soname);
    if (row.failureStart == nullptr) {
        EXPECT_TRUE(outcome.loaded);
        EXPECT_EQ(outcome.failure, "");
        return;
    }
    EXPECT_FALSE(outcome.loaded);
    EXPECT_TRUE(outcome.failure.starts_with(row.failureStart)) << outcome.failure;
}

// The reason of a library that cannot be opened is the dynamic loader's (the test runs in the C
// locale). The C library is always there and has none of the calls: the first one looked up is
// the one named.
INSTANTIATE_TEST_SUITE_P(
    Libraries, LibraryLoaderTest,
    testing::Values(
        LoaderCase{"Libpq", loadLibpqFrom, "libpq.so.5", nullptr},
        LoaderCase{"LibpqAbsent", loadLibpqFrom, "libtaquilla-ausente.so.5",
                   "no se pudo cargar libtaquilla-ausente.so.5: cannot open shared object file"},
        LoaderCase{"LibpqWithoutItsCalls", loadLibpqFrom, "libc.so.6",
                   "no se pudo cargar libc.so.6: no tiene PQbackendPID"},
        LoaderCase{"Libcups", loadCupsFrom, "libcups.so.2", nullptr},
        LoaderCase{"LibcupsAbsent", loadCupsFrom, "libtaquilla-ausente.so.2",
                   "no se pudo cargar libtaquilla-ausente.so.2: cannot open shared object file"},
        LoaderCase{"LibcupsWithoutItsCalls", loadCupsFrom, "libc.so.6",
                   "no se pudo cargar libc.so.6: no tiene cupsCancelJob2"}),
    [](const testing::TestParamInfo<LoaderCase>& testCase) {
        return std::string(testCase.param.name);
    });

TEST(LibraryLoader, TheProgramsOwnLoadsFindBothLibraries) {
    EXPECT_TRUE(store::libpqLoaded()) << store::libpqFailure();
    EXPECT_EQ(store::libpqFailure(), "");
    EXPECT_TRUE(printer::cupsLoaded()) << printer::cupsFailure();
    EXPECT_EQ(printer::cupsFailure(), "");
}

} // namespace
