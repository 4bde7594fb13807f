// The close's tests run at the station's offset, UTC-6 all year ("CST6" needs no zone files),
// whatever the machine's own zone: their days are the station's local dates.

#include <cstdlib>
#include <ctime>
#include <gtest/gtest.h>

namespace {

class CStationTimeZone : public testing::Environment {
public:
    void SetUp() override {
        setenv("TZ", "CST6", 1);
        tzset();
    }
};

[[maybe_unused]] const testing::Environment* const stationTimeZone =
    testing::AddGlobalTestEnvironment(new CStationTimeZone);

} // namespace
