#include "backward_journal.h"
#include "bus/bus.h"
#include "bus/ticket_type.h"
#include "bus_file_samples.h"
#include "desk_test_fixture.h"
#include "file_descriptor.h"
#include "journal_records.h"
#include "journal_samples.h"
#include "office/cash_close.h"
#include "store/route_table.h"
#include "stream_capture.h"

#include <array>
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <ostream>
#include <span>
#include <sstream>
#include <string>
#include <string_view>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

namespace {

using office::BusFigures;
using office::CashClose;

// The close of the journals' texts, in the order they were written, each in a file of its own
// read as the store reads one; the witness bears out a last line without its line end, or not.
CashClose cashCloseOf(const std::vector<std::string>& journals, std::string_view day,
                      const store::BusFileWitness& witness = {},
                      std::span<const store::Route> routes = store::routes()) {
    office::CCashCloseCounter counter(day, routes);
    counter.startDay(journals.size());
    for (auto journal = journals.rbegin(); journal != journals.rend(); ++journal) {
        const store::CFileDescriptor file(memfd_create("movimientos.csv", MFD_CLOEXEC));
        EXPECT_EQ(write(file.get(), journal->data(), journal->size()),
                  static_cast<ssize_t>(journal->size()));
        EXPECT_FALSE(store::readJournalBackwards(
            "movimientos.csv", file.get(), static_cast<off_t>(journal->size()), witness, counter));
    }
    return counter.close();
}

CashClose cashCloseOf(const std::string& journal, std::string_view day,
                      const store::BusFileWitness& witness = {},
                      std::span<const store::Route> routes = store::routes()) {
    return cashCloseOf(std::vector<std::string>{journal}, day, witness, routes);
}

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

BusFigures figures(std::array<int, 5> sold, int cancellations, office::Cents taken,
                   office::Cents returned) {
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

// A bus as its file holds it: what bears out a last line without its line end, or not.
store::BusFileWitness busFileOf(const std::string& busId, const std::string& fileText) {
    return [busId, fileText](const store::JournalRecord& record) {
        if (record.bus != busId) {
            return store::SeatEvidence::unknown;
        }
        CCoutCapture capture(CCoutCapture::discard);
        bus::CBus bus(busId.c_str(), "Merida", 20);
        std::istringstream in(fileText);
        // A file that does not load whole says nothing, as the close takes it.
        return bus.load(in) ? store::seatEvidence(bus, record) : store::SeatEvidence::unknown;
    };
}

// The test day's last line has no line end, as a desk may be writing it; bux1's file holds its
// ticket, so it is a record.
const store::BusFileWitness testDayBux1 =
    busFileOf("bux1", harness::busFileText(20, {{4, 'N', "75", 1,
                                                 "I\xF1"
                                                 "aki"}}));

TEST(CashCloseTest, TestDayPerWindowAndForTheStation) {
    const CashClose close = cashCloseOf(testDayJournal, day, testDayBux1);
    EXPECT_EQ(close.skippedLines, 0);
    ASSERT_EQ(close.windows.size(), 2u);
    EXPECT_EQ(close.windows[0].window, "ana@pts/3");
    EXPECT_EQ(close.windows[1].window, "luis@pts/4");
    const BusFigures none;
    const std::array<office::BusTable, 3> expected{{
        {figures({1, 1, 1, 1, 0}, 0, 46500, 0), figures({0, 0, 0, 1, 0}, 0, 15000, 0), none, none,
         none},
        {figures({0, 0, 0, 0, 0}, 1, 0, 12750), none, figures({0, 0, 0, 0, 1}, 0, 45000, 0), none,
         figures({0, 1, 0, 0, 1}, 0, 1150, 0)},
        {figures({1, 1, 1, 1, 0}, 1, 46500, 12750), figures({0, 0, 0, 1, 0}, 0, 15000, 0),
         figures({0, 0, 0, 0, 1}, 0, 45000, 0), none, figures({0, 1, 0, 0, 1}, 0, 1150, 0)},
    }};
    const std::array<const office::BusTable*, 3> actual{&close.windows[0].buses,
                                                        &close.windows[1].buses, &close.station};
    for (std::size_t table = 0; table < actual.size(); ++table) {
        for (std::size_t busIndex = 0; busIndex < store::routes().size(); ++busIndex) {
            SCOPED_TRACE(testing::Message() << "table " << table << ", bus " << busIndex);
            expectSame((*actual[table])[busIndex], expected[table][busIndex]);
        }
    }
    EXPECT_EQ(office::totalOf(close.station).net(), 94900);
}

TEST(CashCloseTest, AnotherDayHasOnlyItsOwnRecords) {
    const CashClose close = cashCloseOf(testDayJournal, "2026-12-21");
    ASSERT_EQ(close.windows.size(), 1u);
    EXPECT_EQ(close.windows[0].window, "luis@pts/4");
    expectSame(office::totalOf(close.station), figures({1, 0, 0, 0, 0}, 0, 30000, 0));
    expectSame(close.station[1], figures({1, 0, 0, 0, 0}, 0, 30000, 0));
}

TEST(CashCloseTest, ADayWithoutRecordsIsAllZero) {
    for (const char* journal : {"", journalHeader}) {
        const CashClose close = cashCloseOf(journal, day);
        EXPECT_TRUE(close.windows.empty());
        EXPECT_EQ(close.skippedLines, 0);
        expectSame(office::totalOf(close.station), BusFigures{});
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
    EXPECT_EQ(office::totalOf(close.station).sold[0], GetParam().salesInForce);
    EXPECT_EQ(office::totalOf(close.station).taken, GetParam().salesInForce * 15000);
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
    expectSame(office::totalOf(close.station), BusFigures{});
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
    expectSame(office::totalOf(close.station), figures({1, 0, 0, 0, 0}, 0, 15000, 0));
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

// The close has a row for each bus of the routes it is given, however many: a sixth route's
// records count on its own row.
TEST(CashCloseTest, ClosesOverTheRoutesItIsGiven) {
    std::vector<store::Route> routes(store::routes().begin(), store::routes().end());
    routes.push_back({"bux6", "Calkini", "Calkini", 12, "11:00", bus::CMoney::ofCents(8000), {}});
    const std::string journal =
        journalHeader + sale("1-1-1") + line("1-1-2", day, "venta", "bux6", "A", "80");
    const CashClose close = cashCloseOf(journal, day, {}, routes);
    EXPECT_EQ(close.skippedLines, 0);
    ASSERT_EQ(close.station.size(), 6u);
    expectSame(close.station[5], figures({1, 0, 0, 0, 0}, 0, 8000, 0));
    EXPECT_EQ(office::totalOf(close.station).taken, 23000);
    EXPECT_EQ(close.routes[5].destination, "Calkini");
}

TEST(CashCloseTest, ALastLineCutInAQuotedNameIsSkipped) {
    const CashClose close =
        cashCloseOf(journalHeader + good + good.substr(0, good.size() - 6) + "\"An", day);
    EXPECT_EQ(close.skippedLines, 1);
    EXPECT_EQ(office::totalOf(close.station).sold[0], 1);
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

bus::Seat seatOf(int number, char type, bus::CMoney price, int occupied, const char* name) {
    bus::Seat seat{number, type, price, occupied, {}};
    std::strncpy(seat.name, name, sizeof seat.name - 1);
    return seat;
}

// The buses start the day empty, so what they hold at its end is what the day took.
TEST(CashCloseTest, StationNetIsTheBusesTotalMoney) {
    CCoutCapture capture(CCoutCapture::discard);
    std::vector<std::unique_ptr<bus::CBus>> buses;
    for (const store::Route& route : store::routes()) {
        buses.push_back(std::make_unique<bus::CBus>(route.busId.c_str(), route.destination.c_str(),
                                                    route.capacity));
    }
    std::string journal = journalHeader;
    int sequence = 0;
    for (const DayChange& change : dayChanges) {
        const bus::TicketType& type = bus::ticketTypes[change.typeIndex];
        const bus::CMoney price = routePrices[change.busIndex].paid[change.typeIndex];
        const bus::Seat sold = seatOf(change.seat, type.letter, price, bus::soldSeatMark, "Ana");
        const bus::Seat free =
            seatOf(change.seat, bus::freeSeatType, {}, bus::freeSeatMark, bus::freeSeatName);
        const bool isSale = change.kind == bus::SeatChange::sale;
        const std::string id = "1766420000-4242-" + std::to_string(++sequence);
        const std::string record = line(
            id, day, isSale ? "venta" : "cancelacion", store::routes()[change.busIndex].busId,
            std::string(1, type.letter), routePrices[change.busIndex].paidTexts[change.typeIndex]);
        journal += record;
        if (change.voided) {
            journal += line(id, day, "anulacion", store::routes()[change.busIndex].busId,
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
    bus::CMoney totalMoney;
    for (const auto& bus : buses) {
        totalMoney += bus->totalMoney();
    }
    const CashClose close = cashCloseOf(journal, day);
    EXPECT_EQ(close.skippedLines, 0);
    EXPECT_GT(totalMoney, bus::CMoney{});
    EXPECT_EQ(office::totalOf(close.station).net(), totalMoney.cents());
}

// The station's money in one figure: tickets sold, cancellations, cents taken and returned.
BusFigures stationTotal(const CashClose& close) {
    return office::totalOf(close.station);
}

constexpr char anaOnSeat1[] =
    "1-1-1,2026-12-22T10:00:00-06:00,ana@pts/3,venta,bux1,1,A,150,Ana\r\n";
constexpr char evaOnSeat2[] = "1-1-2,2026-12-22T10:01:00-06:00,ana@pts/3,venta,bux1,2,E,127.5,Eva";
constexpr char cancellationOfAna[] =
    "1-1-2,2026-12-22T10:01:00-06:00,ana@pts/3,cancelacion,bux1,1,A,150,Ana\r\n";
constexpr char voidOfTheCancellation[] =
    "1-1-2,2026-12-22T10:01:01-06:00,ana@pts/3,anulacion,bux1,1,A,150,Ana";

// A journal whose last line has no line end, as a desk cut short by a full disk or a kill
// leaves it, and bux1 as its file holds it.
struct LastLineCase {
    const char* name;
    std::string journal;
    std::optional<std::string> bux1; // none: there is no bus file
    BusFigures station;
    int skippedLines;
};

void PrintTo(const LastLineCase& row, std::ostream* stream) {
    *stream << row.name;
}

class LastLineTest : public testing::TestWithParam<LastLineCase> {};

// A last line is a record only when its bus file bears it out, never because it parses.
TEST_P(LastLineTest, CountsOnlyWhenItsBusFileBearsItOut) {
    const LastLineCase& row = GetParam();
    const store::BusFileWitness noFile = [](const store::JournalRecord&) {
        return store::SeatEvidence::unknown;
    };
    const CashClose close = cashCloseOf(journalHeader + row.journal, day,
                                        row.bux1 ? busFileOf("bux1", *row.bux1) : noFile);
    EXPECT_EQ(close.skippedLines, row.skippedLines);
    expectSame(stationTotal(close), row.station);
}

const std::string anaSold = harness::busFileText(20, {{1, 'A', "150", 1, "Ana"}});
const std::string anaAndEvaSold =
    harness::busFileText(20, {{1, 'A', "150", 1, "Ana"}, {2, 'E', "127.5", 1, "Eva"}});
const std::string nothingSold = harness::busFileText(20);

INSTANTIATE_TEST_SUITE_P(
    CashClose, LastLineTest,
    testing::Values(
        LastLineCase{"saleTheFileHolds", anaOnSeat1 + std::string(evaOnSeat2), anaAndEvaSold,
                     figures({1, 1, 0, 0, 0}, 0, 27750, 0), 0},
        LastLineCase{"saleTheFileLacks", anaOnSeat1 + std::string(evaOnSeat2), anaSold,
                     figures({1, 0, 0, 0, 0}, 0, 15000, 0), 1},
        // Cut inside the name: it parses, but the seat is sold to someone else's name.
        LastLineCase{"saleCutInTheName",
                     anaOnSeat1 + std::string(evaOnSeat2).substr(0, std::strlen(evaOnSeat2) - 1),
                     anaAndEvaSold, figures({1, 0, 0, 0, 0}, 0, 15000, 0), 1},
        LastLineCase{"saleWithoutABusFile", anaOnSeat1 + std::string(evaOnSeat2), std::nullopt,
                     figures({1, 0, 0, 0, 0}, 0, 15000, 0), 1},
        LastLineCase{"saleWithADamagedBusFile", anaOnSeat1 + std::string(evaOnSeat2),
                     anaAndEvaSold + "junk\n", figures({1, 0, 0, 0, 0}, 0, 15000, 0), 1},
        LastLineCase{"cancellationTheFileTook",
                     anaOnSeat1 + std::string("1-1-2,2026-12-22T10:01:00-06:00,ana@pts/3,"
                                              "cancelacion,bux1,1,A,150,Ana"),
                     nothingSold, figures({1, 0, 0, 0, 0}, 1, 15000, 15000), 0},
        LastLineCase{"cancellationTheFileLacks",
                     anaOnSeat1 + std::string("1-1-2,2026-12-22T10:01:00-06:00,ana@pts/3,"
                                              "cancelacion,bux1,1,A,150,Ana"),
                     anaSold, figures({1, 0, 0, 0, 0}, 0, 15000, 0), 1},
        LastLineCase{"voidOfASaleTheFileLacks",
                     anaOnSeat1 + std::string(evaOnSeat2) +
                         "\r\n1-1-2,2026-12-22T10:01:01-06:00,ana@pts/3,anulacion,bux1,2,E,"
                         "127.5,Eva",
                     anaSold, figures({1, 0, 0, 0, 0}, 0, 15000, 0), 0},
        LastLineCase{"voidOfASaleTheFileHolds",
                     anaOnSeat1 + std::string(evaOnSeat2) +
                         "\r\n1-1-2,2026-12-22T10:01:01-06:00,ana@pts/3,anulacion,bux1,2,E,"
                         "127.5,Eva",
                     anaAndEvaSold, figures({1, 1, 0, 0, 0}, 0, 27750, 0), 1},
        LastLineCase{"voidOfACancellationTheFileHolds",
                     anaOnSeat1 + std::string(cancellationOfAna) + voidOfTheCancellation, anaSold,
                     figures({1, 0, 0, 0, 0}, 0, 15000, 0), 0},
        LastLineCase{"voidOfACancellationTheFileLacks",
                     anaOnSeat1 + std::string(cancellationOfAna) + voidOfTheCancellation,
                     nothingSold, figures({1, 0, 0, 0, 0}, 1, 15000, 15000), 1},
        // Judged by the last record of its id before it, here the cancellation, not the sale; it
        // voids both.
        LastLineCase{"voidOfTheLastRecordOfItsId",
                     anaOnSeat1 +
                         std::string("1-1-1,2026-12-22T10:02:00-06:00,ana@pts/3,cancelacion,bux1,"
                                     "1,A,150,Ana\r\n") +
                         sale("9-9-9") +
                         "1-1-1,2026-12-22T10:03:00-06:00,ana@pts/3,anulacion,bux1,1,A,150,Ana",
                     anaSold, figures({1, 0, 0, 0, 0}, 0, 15000, 0), 0},
        LastLineCase{"voidOfNoRecord",
                     anaOnSeat1 + std::string("1-1-2,2026-12-22T10:01:01-06:00,ana@pts/3,"
                                              "anulacion,bux1,2,E,127.5,Eva"),
                     anaSold, figures({1, 0, 0, 0, 0}, 0, 15000, 0), 1},
        // Ended, it is a record like any other, whatever the file says: settling voids it.
        LastLineCase{"saleWithItsLineEnd", anaOnSeat1 + std::string(evaOnSeat2) + "\r\n", anaSold,
                     figures({1, 1, 0, 0, 0}, 0, 27750, 0), 0}),
    [](const testing::TestParamInfo<LastLineCase>& testCase) { return testCase.param.name; });

std::string withLineFeeds(std::string text) {
    for (std::size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at)) {
        text.erase(at, 1);
    }
    return text;
}

// An editor or a Unix tool may write the journal back with LF line ends.
TEST(CashCloseTest, AJournalWithLineFeedsClosesAsWithCarriageReturns) {
    const std::string journal = std::string(testDayJournal) + "\r\n";
    const CashClose withReturns = cashCloseOf(journal, day);
    const CashClose withFeeds = cashCloseOf(withLineFeeds(journal), day);
    EXPECT_EQ(withFeeds.skippedLines, 0);
    ASSERT_EQ(withFeeds.windows.size(), withReturns.windows.size());
    for (std::size_t busIndex = 0; busIndex < store::routes().size(); ++busIndex) {
        expectSame(withFeeds.station[busIndex], withReturns.station[busIndex]);
    }
    EXPECT_EQ(stationTotal(withFeeds).net(), 94900);
}

// Two desks in separate PID namespaces started in the same second wrote the same old-style id;
// the void of one's sale on bux2 leaves the other's sale on bux1 standing.
TEST(CashCloseTest, AVoidUndoesOnlyTheRecordOfItsIdOnItsBus) {
    const CashClose close =
        cashCloseOf(journalHeader + line("1766420000-1-1", day, "venta", "bux1", "A", "150") +
                        line("1766420000-1-1", day, "venta", "bux2", "A", "300") +
                        line("1766420000-1-1", day, "anulacion", "bux2", "A", "300"),
                    day);
    EXPECT_EQ(close.skippedLines, 0);
    expectSame(close.station[0], figures({1, 0, 0, 0, 0}, 0, 15000, 0));
    expectSame(close.station[1], BusFigures{});
}

// Three windows sell in the same minute, each in its own TZ: 23:30 at the station.
TEST(CashCloseTest, OneMinutesSalesInEveryZoneFallOnTheStationsDay) {
    const std::string journal =
        journalHeader +
        std::string("1-1-1,2026-12-22T23:30:00-06:00,ana@pts/3,venta,bux1,1,A,150,Ana\r\n"
                    "2-1-1,2026-12-23T00:30:10-05:00,luis@pts/4,venta,bux1,2,A,150,Gil\r\n"
                    "3-1-1,2026-12-23T05:30:20+00:00,eva@pts/5,venta,bux1,3,A,150,Rosa\r\n"
                    "4-1-1,2026-12-23T11:00:30+05:30,raul@pts/6,venta,bux1,4,A,150,Paz\r\n");
    const CashClose ofTheDay = cashCloseOf(journal, day);
    EXPECT_EQ(ofTheDay.skippedLines, 0);
    EXPECT_EQ(ofTheDay.windows.size(), 4u);
    expectSame(stationTotal(ofTheDay), figures({4, 0, 0, 0, 0}, 0, 60000, 0));
    expectSame(stationTotal(cashCloseOf(journal, "2026-12-23")), BusFigures{});
}

TEST(CashCloseTest, ARecordWithoutItsOffsetIsSkipped) {
    const CashClose close = cashCloseOf(
        journalHeader + std::string("1-1-1,2026-12-22T10:00:00,ana@pts/3,venta,bux1,1,A,150,Ana\r\n"
                                    "1-1-2,2026-12-22,ana@pts/3,venta,bux1,2,A,150,Eva\r\n"),
        day);
    EXPECT_EQ(close.skippedLines, 2);
    expectSame(stationTotal(close), BusFigures{});
}

// The journal reads back the names the desk escaped, so the close sees them as they were typed.
TEST(CashCloseTest, EscapedNamesAndWindowsReadBackExactly) {
    const CashClose close = cashCloseOf(
        journalHeader +
            std::string("1-1-1,2026-12-22T10:00:00-06:00,\"'=x@pts/3\",venta,bux1,1,A,150,"
                        "\"'=cmd|'/C calc'!A0\"\r\n"
                        "1-1-2,2026-12-22T10:00:00-06:00,\"'@y@pts/4\",venta,bux1,2,A,150,"
                        "\"'@SUM(1+1)\"\r\n"),
        day);
    EXPECT_EQ(close.skippedLines, 0);
    ASSERT_EQ(close.windows.size(), 2u);
    EXPECT_EQ(close.windows[0].window, "=x@pts/3");
    EXPECT_EQ(close.windows[1].window, "@y@pts/4");
}

// A new day cut short after its archive was named leaves the day both in the archive and in
// the folder; the next new day archives it again under ".1". Each record counts once, and a
// void written after the copy was made still undoes its record.
TEST(CashCloseTest, ARecordInSeveralJournalsCountsOnce) {
    const std::string morning = journalHeader + sale("1-1-1") + sale("1-1-2");
    const std::string afternoon =
        morning + line("1-1-2", day, "anulacion", "bux1", "A", "150") + sale("1-1-3");
    const CashClose close =
        cashCloseOf(std::vector<std::string>{morning, afternoon, afternoon}, day);
    EXPECT_EQ(close.skippedLines, 0);
    EXPECT_EQ(close.skippedByJournal, (std::vector<int>{0, 0, 0}));
    expectSame(stationTotal(close), figures({2, 0, 0, 0, 0}, 0, 30000, 0));
}

TEST(CashCloseTest, CountsWhatItSkipsPerJournal) {
    const std::string first = journalHeader + ("junk\r\n" + sale("1-1-1"));
    const std::string second =
        journalHeader + sale("1-1-2") + "x,y\r\n" + line("1-1-3", day, "venta", "bux9", "A", "150");
    const CashClose close = cashCloseOf(std::vector<std::string>{first, second}, day);
    EXPECT_EQ(close.skippedByJournal, (std::vector<int>{1, 2}));
    EXPECT_EQ(close.skippedLines, 3);
    EXPECT_EQ(stationTotal(close).sold[0], 2);
}

// What one clerk's drawer holds over every terminal the clerk used; a clerk at one terminal has
// that window's table already. The login is what comes before the last '@'.
TEST(CashCloseTest, AClerkAtSeveralTerminalsHasATotal) {
    const CashClose close =
        cashCloseOf(journalHeader + line("1-1-1", day, "venta", "bux1", "A", "150", "ana@pts/3") +
                        line("1-1-2", day, "venta", "bux2", "A", "300", "ana@pts/7") +
                        line("1-1-3", day, "cancelacion", "bux1", "A", "150", "ana@tty1") +
                        line("2-1-1", day, "venta", "bux1", "E", "127.5", "luis@pts/4") +
                        line("3-1-1", day, "venta", "bux3", "N", "750", "a@b@pts/5") +
                        line("3-1-2", day, "venta", "bux3", "N", "750", "a@b@pts/6"),
                    day);
    ASSERT_EQ(close.windows.size(), 6u);
    ASSERT_EQ(close.clerks.size(), 2u);
    EXPECT_EQ(close.clerks[0].window, "a@b");
    expectSame(close.clerks[0].buses[2], figures({0, 0, 0, 2, 0}, 0, 150000, 0));
    EXPECT_EQ(close.clerks[1].window, "ana");
    expectSame(close.clerks[1].buses[0], figures({1, 0, 0, 0, 0}, 1, 15000, 15000));
    expectSame(close.clerks[1].buses[1], figures({1, 0, 0, 0, 0}, 0, 30000, 0));
    expectSame(office::totalOf(close.clerks[1].buses), figures({2, 0, 0, 0, 0}, 1, 45000, 15000));
}

// A void in a later journal than its record, even of another day, undoes it: a sale, and a
// cancellation, which then returns nothing.
TEST(CashCloseTest, AVoidInALaterJournalUndoesItsRecord) {
    const std::string archived = journalHeader + sale("1-1-1") + sale("1-1-2") +
                                 line("1-1-3", day, "cancelacion", "bux1", "A", "150");
    const std::string folder = journalHeader +
                               line("1-1-1", "2026-12-23", "anulacion", "bux1", "A", "150") +
                               line("1-1-3", "2026-12-23", "anulacion", "bux1", "A", "150");
    const CashClose close = cashCloseOf(std::vector<std::string>{archived, folder}, day);
    EXPECT_EQ(close.skippedLines, 0);
    expectSame(stationTotal(close), figures({1, 0, 0, 0, 0}, 0, 15000, 0));
    // A void before its record in the order the journals were written undoes nothing.
    const CashClose reversed = cashCloseOf(std::vector<std::string>{folder, archived}, day);
    expectSame(stationTotal(reversed), figures({2, 0, 0, 0, 0}, 1, 30000, 15000));
}

// The copy of a record written first is the one that counts: voided after it, the record counts
// nothing, even with a copy written after the void, and its window has no table.
TEST(CashCloseTest, ARecordVoidedAfterItsFirstCopyCountsNothing) {
    const std::string zoeSale = line("7-7-7", day, "venta", "bux2", "N", "150", "zoe@pts/9");
    const std::string voiding = line("7-7-7", day, "anulacion", "bux2", "N", "150", "ana@pts/3");
    const CashClose close = cashCloseOf(
        std::vector<std::string>{journalHeader + zoeSale, journalHeader + voiding + sale("1-1-1"),
                                 journalHeader + zoeSale},
        day);
    EXPECT_EQ(close.skippedLines, 0);
    ASSERT_EQ(close.windows.size(), 1u);
    EXPECT_EQ(close.windows[0].window, "ana@pts/3");
    expectSame(stationTotal(close), figures({1, 0, 0, 0, 0}, 0, 15000, 0));
}

// A void at the end of the folder's journal without its line end is judged in its own journal:
// its record put away in an archive does not bear it out.
TEST(CashCloseTest, ALastLineVoidOfARecordInAnotherJournalIsSkipped) {
    const std::string archived =
        std::string(journalHeader) + anaOnSeat1 + std::string(evaOnSeat2) + "\r\n";
    const std::string folder =
        journalHeader + sale("1-1-9") +
        "1-1-2,2026-12-22T10:01:01-06:00,ana@pts/3,anulacion,bux1,2,E,127.5,Eva";
    const CashClose close =
        cashCloseOf(std::vector<std::string>{archived, folder}, day, busFileOf("bux1", anaSold));
    EXPECT_EQ(close.skippedByJournal, (std::vector<int>{0, 1}));
    expectSame(stationTotal(close), figures({2, 1, 0, 0, 0}, 0, 42750, 0));
}

// A journal of many blocks, read from its end a block at a time: records cut by a block's edge,
// voids far from their records, and a void on the last line without its line end whose record
// is near the start, borne out by a bus file that lacks that sale.
TEST(CashCloseTest, AJournalOfManyBlocksClosesEveryRecord) {
    constexpr int sales = 4000;
    std::string journal = journalHeader + std::string(evaOnSeat2) + "\r\n";
    for (int number = 1; number <= sales; ++number) {
        journal += line("2-2-" + std::to_string(number), day, "venta", "bux3", "M", "1.25",
                        "luis@pts/" + std::to_string(number % 3));
    }
    int voided = 0;
    for (int number = 1; number <= sales; number += 7) {
        journal += line("2-2-" + std::to_string(number), day, "anulacion", "bux3", "M", "1.25");
        ++voided;
    }
    journal += "1-1-2,2026-12-22T10:01:01-06:00,ana@pts/3,anulacion,bux1,2,E,127.5,Eva";
    ASSERT_GT(journal.size(), 4 * std::size_t{65536});
    const CashClose close = cashCloseOf(journal, day, busFileOf("bux1", anaSold));
    EXPECT_EQ(close.skippedLines, 0);
    expectSame(close.station[0], BusFigures{});
    expectSame(close.station[2],
               figures({0, 0, sales - voided, 0, 0}, 0, (sales - voided) * 125, 0));
    ASSERT_EQ(close.windows.size(), 3u);
    EXPECT_EQ(close.windows[0].window, "luis@pts/0");
}

} // namespace
