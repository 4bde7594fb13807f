/*
 * Checks what a CBus holds after construction, after loading a file and after being given unusual
 * arguments, together with the exact text it prints and saves. Bus files are string streams here,
 * so load and save run without touching the disk. The constructor and destructor write to
 * std::cout, so a test sets up its capture before the first bus. Running out of memory ends the
 * process, so that case runs in a death test's child.
 */
#include "bus/bus.h"
#include "stream_capture.h"

#include <climits>
#include <cstdio>
#include <gtest/gtest.h>
#include <iostream>
#include <sstream>
#include <sys/resource.h>
#include <unistd.h>

using namespace bus;

namespace {

constexpr char soldLetters[] = {'A', 'E', 'M', 'N', 'I'};

TEST(CBusTest, ConstructedBusHoldsOnlyFreeSeats) {
    // Declared before the bus, the capture is destroyed after it and so also takes the
    // destructor's message.
    CCoutCapture capture;
    CBus bus("bux1", "Merida", 20);
    EXPECT_STREQ(bus.getBusId(), "bux1");
    EXPECT_STREQ(bus.getDestination(), "Merida");
    EXPECT_STREQ(bus.getFileName(), "bux1.txt");
    EXPECT_STREQ(bus.getDeparture(), "00:00");
    EXPECT_EQ(bus.getCapacity(), 20);
    EXPECT_EQ(bus.getPrice(), CMoney{});
    for (int k = 0; k < bus.getCapacity(); ++k) {
        SCOPED_TRACE(k);
        const Seat& seat = bus.getSeat(k);
        // Seats are indexed from 0 but numbered from 1.
        EXPECT_EQ(seat.number, k + 1);
        EXPECT_EQ(seat.type, 'x');
        EXPECT_EQ(seat.price, CMoney{});
        EXPECT_EQ(seat.occupied, freeSeatMark);
        EXPECT_STREQ(seat.name, "x");
    }
    for (const char letter : soldLetters) {
        EXPECT_EQ(bus.getSold(letter), 0) << letter;
    }
    EXPECT_EQ(bus.occupiedSeats(), 0);
    EXPECT_EQ(bus.freeSeats(), 20);
    EXPECT_EQ(bus.totalMoney(), CMoney{});
}

TEST(CBusTest, QuotasAreSetByName) {
    CCoutCapture capture;
    CBus bus("bux2", "pomuch", 15);
    for (const char letter : {'E', 'M', 'N', 'I'}) {
        EXPECT_EQ(bus.getQuota(letter), 5) << letter;
    }
    // The four quotas differ, so one stored under the wrong letter shows. They add up to 18 on a
    // bus of 15 seats: each is a separate cap, kept as given.
    bus.setQuotas({.quotaStudents = 3, .quotaChildren = 6, .quotaInsen = 4, .quotaTeachers = 5});
    EXPECT_EQ(bus.getQuota('E'), 3);
    EXPECT_EQ(bus.getQuota('N'), 6);
    EXPECT_EQ(bus.getQuota('I'), 4);
    EXPECT_EQ(bus.getQuota('M'), 5);
    // Adults are limited by the free seats alone.
    EXPECT_EQ(bus.getQuota('A'), 15);
}

TEST(CBusTest, ConstructionAndDestructionMessages) {
    CCoutCapture capture;
    {
        // The inner scope ends the bus's life while the capture is still in place, so the
        // destructor's message can be read below.
        CBus bus("bux5", "campeche", 3);
        // The figure is 36 bytes a seat: 3 seats give 108, and a single seat gives 36 in a later
        // test.
        EXPECT_EQ(capture.text(), "\nConstruyendo bux5... Asignados 108 Bytes");
    }
    EXPECT_EQ(capture.text(), "\nConstruyendo bux5... Asignados 108 Bytes\nDestruyendo bux5...");
}

TEST(CBusTest, ASilentBusPrintsNothingAndWritesTheSameFile) {
    CCoutCapture capture;
    std::ostringstream announcedFile;
    std::ostringstream silentFile;
    {
        const CBus silent("bux5", "campeche", 3, CBus::Announce::silently);
        silent.save(silentFile);
    }
    // Read once the scope has closed, so it covers the destructor as well as the constructor and
    // save.
    EXPECT_EQ(capture.text(), "");
    {
        const CBus announced("bux5", "campeche", 3);
        announced.save(announcedFile);
    }
    EXPECT_EQ(silentFile.str(), announcedFile.str());
    // Five sold counters come first, then one line per seat: number, type, price, occupied mark
    // and name.
    EXPECT_EQ(silentFile.str(), "A= 0\nE= 0\nM= 0\nN= 0\nI= 0\n1 x 0 0 x\n2 x 0 0 x\n3 x 0 0 x\n");
}

TEST(CBusTest, TheFileNameOfAnIdentifierIsTheBusOwn) {
    CCoutCapture capture;
    // The second identifier is too long to keep whole, so the static function has to cut it
    // exactly as the constructor does.
    for (const char* busId : {"bux1", "abcdefghijklmnopqrstuvwxyz"}) {
        const CBus bus(busId, "Merida", 1);
        EXPECT_EQ(CBus::fileNameFor(busId), bus.getFileName());
    }
}

TEST(CBusTest, TotalAddsThePricesOfOccupiedSeatsOnly) {
    CCoutCapture capture;
    CBus bus("bux5", "campeche", 3);
    // Seat 2 carries a price but is free: it must not count.
    std::istringstream sold("A= 1\nE= 1\nM= 0\nN= 0\nI= 0\n"
                            "1 E 127.5 1 Ana\n2 x 50 0 x\n3 A 150 1 Luis\n");
    ASSERT_TRUE(bus.load(sold));
    // 12750 + 15000 = 27750 cents; counting seat 2 as well would give 32750.
    EXPECT_EQ(bus.totalMoney(), CMoney::ofCents(27750));
    EXPECT_EQ(bus.occupiedSeats(), 2);
    EXPECT_EQ(bus.freeSeats(), 1);

    // A second load replaces what the first one left rather than adding to it.
    std::istringstream freed("A= 0\nE= 0\nM= 0\nN= 0\nI= 0\n1 x 0 0 x\n2 x 0 0 x\n3 x 0 0 x\n");
    ASSERT_TRUE(bus.load(freed));
    EXPECT_EQ(bus.totalMoney(), CMoney{});
}

TEST(CBusTest, LongTextsAreCutToFitTheirFields) {
    CCoutCapture capture;
    CBus bus("abcdefghijklmnopqrstuvwxyz", "Ciudad del Carmen, Campeche", 1);
    bus.setDeparture("07:00:00 h");
    // Identifier and destination keep 19 characters and the departure 7. The file name also stops
    // at 19: 15 of the identifier plus the 4 of ".txt".
    EXPECT_STREQ(bus.getBusId(), "abcdefghijklmnopqrs");
    EXPECT_STREQ(bus.getDestination(), "Ciudad del Carmen, ");
    // The identifier gives way, so the file name keeps its extension.
    EXPECT_STREQ(bus.getFileName(), "abcdefghijklmno.txt");
    EXPECT_STREQ(bus.getDeparture(), "07:00:0");
    EXPECT_EQ(capture.text(), "\nConstruyendo abcdefghijklmnopqrs... Asignados 36 Bytes");
}

TEST(CBusTest, NegativeCapacityMakesABusWithoutSeats) {
    CCoutCapture capture;
    // A negative capacity is taken as zero, so construction succeeds.
    CBus bus("bux9", "nowhere", -4);
    EXPECT_EQ(bus.getCapacity(), 0);
    EXPECT_EQ(bus.freeSeats(), 0);
    EXPECT_EQ(capture.text(), "\nConstruyendo bux9... Asignados 0 Bytes");
}

// Runs in the death test's child. The address space is capped a little above what the process
// already maps, so the seats cannot be had on any machine, whatever its memory or overcommit
// policy; std::cout is sent to stderr, where the death test reads.
void constructBusWithoutMemory() {
    long pages = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
        // The first number in statm is the process's total mapped size in pages. If it cannot be
        // read, pages stays 0 and the cap is the headroom alone.
        if (std::fscanf(statm, "%ld", &pages) != 1) {
            pages = 0;
        }
        std::fclose(statm);
    }
    // 1 GiB leaves room for ordinary small allocations, while INT_MAX seats at 36 bytes need about
    // 77 GB.
    const rlim_t headroom = rlim_t{1} << 30;
    const rlimit limit{static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) +
                           headroom,
                       RLIM_INFINITY};
    setrlimit(RLIMIT_AS, &limit);
    std::cout.rdbuf(std::cerr.rdbuf());
    CBus bus("bux1", "Merida", INT_MAX);
}

TEST(CBusDeathTest, SeatsThatCannotBeAllocatedEndTheRunWithStatusOne) {
    // The statement runs in a child process, so the memory cap and the redirected std::cout do not
    // reach the other tests.
    EXPECT_EXIT(constructBusWithoutMemory(), testing::ExitedWithCode(1),
                "\nConstruyendo bux1\\.\\.\\.Error asignaciond de memoria\\. No se pudo crear "
                "arreglo");
}

} // namespace
