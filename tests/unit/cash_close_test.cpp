#include "app/cash_close.h"
#include "app/route_table.h"
#include "bus/bus.h"
#include "bus/ticket_type.h"
#include "bus_file_samples.h"
#include "journal_samples.h"
#include "stream_capture.h"

#include <array>
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace {

using app::BusFigures;
using app::CashClose;
using app::cashCloseOf;

constexpr const char* day = "2026-12-22";

// One journal line; the tests' names need no quoting.
std::string line(const std::string& id, const std::string& date, const std::string& operation,
                 const std::string& busId, const std::string& type, const std::string& price,
                 const std::string& window = "ana@pts/3") {
    return id + "," + date + "T10:00:00-06:00," + window + "," + operation + "," + busId + ",1," +
           type + "," + price + ",Ana\r\n";
}

std::string sale(const std::string& id, const std::string& date = day) {
    return line(id, date, "venta", "bux1", "A", "150");
}

BusFigures figures(std::array<int, 5> sold, int cancellations, app::Cents taken,
                   app::Cents returned) {
    BusFigures result;
    result.sold = sold;
    result.cancellations = cancellations;
    result.taken = taken;
    result.returned = returned;
    return result;
}

void expectSame(const BusFigures& actual, const BusFigures& expected) {
    EXPECT_EQ(actual.sold, expected.sold);
    EXPECT_EQ(actual.cancellations, expected.cancellations);
    EXPECT_EQ(actual.taken, expected.taken);
    EXPECT_EQ(actual.returned, expected.returned);
}

TEST(CashCloseTest, TestDayPerWindowAndForTheStation) {
    const CashClose close = cashCloseOf(testDayJournal, day);
    EXPECT_EQ(close.skippedLines, 0);
    ASSERT_EQ(close.windows.size(), 2u);
    EXPECT_EQ(close.windows[0].window, "ana@pts/3");
    EXPECT_EQ(close.windows[1].window, "luis@pts/4");
    const BusFigures none;
    const std::array<app::BusTable, 3> expected{{
        {figures({1, 1, 1, 1, 0}, 0, 46500, 0), figures({0, 0, 0, 1, 0}, 0, 15000, 0), none, none,
         none},
        {figures({0, 0, 0, 0, 0}, 1, 0, 12750), none, figures({0, 0, 0, 0, 1}, 0, 45000, 0), none,
         figures({0, 1, 0, 0, 1}, 0, 1150, 0)},
        {figures({1, 1, 1, 1, 0}, 1, 46500, 12750), figures({0, 0, 0, 1, 0}, 0, 15000, 0),
         figures({0, 0, 0, 0, 1}, 0, 45000, 0), none, figures({0, 1, 0, 0, 1}, 0, 1150, 0)},
    }};
    const std::array<const app::BusTable*, 3> actual{&close.windows[0].buses,
                                                     &close.windows[1].buses, &close.station};
    for (std::size_t table = 0; table < actual.size(); ++table) {
        for (std::size_t busIndex = 0; busIndex < app::routeTable.size(); ++busIndex) {
            SCOPED_TRACE(testing::Message() << "table " << table << ", bus " << busIndex);
            expectSame((*actual[table])[busIndex], expected[table][busIndex]);
        }
    }
    EXPECT_EQ(app::totalOf(close.station).net(), 94900);
}

TEST(CashCloseTest, AnotherDayHasOnlyItsOwnRecords) {
    const CashClose close = cashCloseOf(testDayJournal, "2026-12-21");
    ASSERT_EQ(close.windows.size(), 1u);
    EXPECT_EQ(close.windows[0].window, "luis@pts/4");
    expectSame(app::totalOf(close.station), figures({1, 0, 0, 0, 0}, 0, 30000, 0));
    expectSame(close.station[1], figures({1, 0, 0, 0, 0}, 0, 30000, 0));
}

TEST(CashCloseTest, ADayWithoutRecordsIsAllZero) {
    for (const char* journal : {"", journalHeader}) {
        const CashClose close = cashCloseOf(journal, day);
        EXPECT_TRUE(close.windows.empty());
        EXPECT_EQ(close.skippedLines, 0);
        expectSame(app::totalOf(close.station), BusFigures{});
    }
}

struct VoidingCase {
    const char* name;
    std::string records;
    int salesInForce;
};

void PrintTo(const VoidingCase& row, std::ostream* stream) {
    *stream << row.name;
}

class VoidingTest : public testing::TestWithParam<VoidingCase> {};

TEST_P(VoidingTest, CountsOnlyRecordsInForce) {
    const CashClose close = cashCloseOf(journalHeader + GetParam().records, day);
    EXPECT_EQ(close.skippedLines, 0);
    EXPECT_EQ(app::totalOf(close.station).sold[0], GetParam().salesInForce);
    EXPECT_EQ(app::totalOf(close.station).taken, GetParam().salesInForce * 15000);
}

INSTANTIATE_TEST_SUITE_P(
    CashClose, VoidingTest,
    testing::Values(
        VoidingCase{"voidedSale",
                    sale("1-1-1") + line("1-1-1", day, "anulacion", "bux1", "A", "150"), 0},
        VoidingCase{
            "otherIdsStand",
            sale("1-1-1") + sale("1-1-2") + line("1-1-2", day, "anulacion", "bux1", "A", "150"), 1},
        // Voided when the next desk found it out after a kill, the day after.
        VoidingCase{"voidedNextDay",
                    sale("1-1-1") + line("1-1-1", "2026-12-23", "anulacion", "bux1", "A", "150"),
                    0},
        VoidingCase{"voidingBeforeTheRecord",
                    line("1-1-1", day, "anulacion", "bux1", "A", "150") + sale("1-1-1"), 1},
        VoidingCase{"voidingAloneCountsNothing",
                    line("1-1-1", day, "anulacion", "bux1", "A", "150"), 0}),
    [](const testing::TestParamInfo<VoidingCase>& testCase) { return testCase.param.name; });

TEST(CashCloseTest, AVoidedCancellationReturnsNothing) {
    const CashClose close =
        cashCloseOf(journalHeader + line("1-1-1", day, "cancelacion", "bux1", "E", "127.5") +
                        line("1-1-1", day, "anulacion", "bux1", "E", "127.5"),
                    day);
    expectSame(app::totalOf(close.station), BusFigures{});
}

struct SkippedCase {
    const char* name;
    std::string record;
};

void PrintTo(const SkippedCase& row, std::ostream* stream) {
    *stream << row.name;
}

class SkippedLineTest : public testing::TestWithParam<SkippedCase> {};

// Each line is skipped and counted, and the sale after it still counts.
TEST_P(SkippedLineTest, IsCountedAndTheRestRead) {
    const CashClose close = cashCloseOf(journalHeader + GetParam().record + sale("9-9-9"), day);
    EXPECT_EQ(close.skippedLines, 1);
    expectSame(app::totalOf(close.station), figures({1, 0, 0, 0, 0}, 0, 15000, 0));
}

const std::string good = sale("1-1-1");

INSTANTIATE_TEST_SUITE_P(
    CashClose, SkippedLineTest,
    testing::Values(
        SkippedCase{"cutShort", good.substr(0, good.find(",150,")) + "\r\n"},
        SkippedCase{"fieldTooMany", good.substr(0, good.size() - 2) + ",x\r\n"},
        SkippedCase{"unknownOperation", line("1-1-1", day, "reembolso", "bux1", "A", "150")},
        SkippedCase{"unknownBus", line("1-1-1", day, "venta", "bux6", "A", "150")},
        SkippedCase{"unknownType", line("1-1-1", day, "venta", "bux1", "X", "150")},
        SkippedCase{"typeOfTwoLetters", line("1-1-1", day, "venta", "bux1", "AE", "150")},
        SkippedCase{"threeDecimals", line("1-1-1", day, "venta", "bux1", "A", "12.345")},
        SkippedCase{"negativePrice", line("1-1-1", day, "venta", "bux1", "A", "-150")},
        SkippedCase{"exponentPrice", line("1-1-1", day, "venta", "bux1", "A", "1.5e2")},
        SkippedCase{"pointWithoutDecimals", line("1-1-1", day, "venta", "bux1", "A", "150.")},
        SkippedCase{"hugePrice", line("1-1-1", day, "venta", "bux1", "A", "9999999999999")},
        SkippedCase{"emptyId", line("", day, "venta", "bux1", "A", "150")},
        SkippedCase{"shortDate", "1-1-1,2026-12,ana@pts/3,venta,bux1,1,A,150,Ana\r\n"},
        SkippedCase{"seatNotANumber", "1-1-1,2026-12-22T10:00:00-06:00,ana@pts/3,venta,bux1,uno,"
                                      "A,150,Ana\r\n"},
        SkippedCase{"strayQuote", "1-1-1,2026-12-22T10:00:00-06:00,ana@pts/3,venta,bux1,1,A,150,"
                                  "A\"na\r\n"},
        SkippedCase{"headerAgain", journalHeader}),
    [](const testing::TestParamInfo<SkippedCase>& testCase) { return testCase.param.name; });

TEST(CashCloseTest, ALastLineCutInAQuotedNameIsSkipped) {
    const CashClose close =
        cashCloseOf(journalHeader + good + good.substr(0, good.size() - 6) + "\"An", day);
    EXPECT_EQ(close.skippedLines, 1);
    EXPECT_EQ(app::totalOf(close.station).sold[0], 1);
}

// One change of the day: its record and, unless the save failed and the record was voided,
// the seat it leaves in the bus file.
struct DayChange {
    bus::SeatChange::Kind kind;
    std::size_t busIndex;
    int seat;
    std::size_t typeIndex;
    bool voided;
};

constexpr DayChange dayChanges[] = {
    {bus::SeatChange::sale, 0, 1, 0, false},
    {bus::SeatChange::sale, 0, 2, 1, false},
    {bus::SeatChange::sale, 0, 3, 2, false},
    {bus::SeatChange::sale, 1, 1, 3, false},
    {bus::SeatChange::sale, 2, 4, 4, false},
    {bus::SeatChange::sale, 3, 1, 0, true},
    {bus::SeatChange::cancellation, 0, 2, 1, false},
    {bus::SeatChange::sale, 0, 2, 3, false},
    {bus::SeatChange::sale, 3, 2, 0, false},
    {bus::SeatChange::sale, 4, 1, 4, false},
    {bus::SeatChange::sale, 4, 3, 1, false},
    {bus::SeatChange::cancellation, 1, 1, 3, false},
    {bus::SeatChange::sale, 1, 1, 2, false},
    {bus::SeatChange::sale, 2, 10, 1, false},
};

bus::Seat seatOf(int number, char type, float price, int occupied, const char* name) {
    bus::Seat seat{number, type, price, occupied, {}};
    std::strncpy(seat.name, name, sizeof seat.name - 1);
    return seat;
}

// The buses start the day empty, so what they hold at its end is what the day took.
TEST(CashCloseTest, StationNetIsTheBusesTotalMoney) {
    CCoutCapture capture(CCoutCapture::discard);
    std::vector<std::unique_ptr<bus::CBus>> buses;
    for (const app::Route& route : app::routeTable) {
        buses.push_back(
            std::make_unique<bus::CBus>(route.busId, route.destination, route.capacity));
    }
    std::string journal = journalHeader;
    int sequence = 0;
    for (const DayChange& change : dayChanges) {
        const bus::TicketType& type = bus::ticketTypes[change.typeIndex];
        const float price = routePrices[change.busIndex].paid[change.typeIndex];
        const bus::Seat sold = seatOf(change.seat, type.letter, price, 1, "Ana");
        const bus::Seat free = seatOf(change.seat, bus::freeSeatType, 0, 0, bus::freeSeatName);
        const bool isSale = change.kind == bus::SeatChange::sale;
        const std::string id = "1766420000-4242-" + std::to_string(++sequence);
        const std::string record = line(
            id, day, isSale ? "venta" : "cancelacion", app::routeTable[change.busIndex].busId,
            std::string(1, type.letter), routePrices[change.busIndex].paidTexts[change.typeIndex]);
        journal += record;
        if (change.voided) {
            journal += line(id, day, "anulacion", app::routeTable[change.busIndex].busId,
                            std::string(1, type.letter),
                            routePrices[change.busIndex].paidTexts[change.typeIndex]);
            continue;
        }
        bus::CBus& target = *buses[change.busIndex];
        ASSERT_EQ(target.refusalFor(
                      {change.kind, change.seat, isSale ? free : sold, isSale ? sold : free}),
                  nullptr)
            << id;
        target.apply({change.kind, change.seat, isSale ? free : sold, isSale ? sold : free});
    }
    double totalMoney = 0;
    for (const auto& bus : buses) {
        totalMoney += bus->totalMoney();
    }
    const CashClose close = cashCloseOf(journal, day);
    EXPECT_EQ(close.skippedLines, 0);
    EXPECT_GT(totalMoney, 0);
    EXPECT_EQ(app::totalOf(close.station).net(), std::llround(totalMoney * 100));
}

} // namespace
