// The index's answers against a whole reading of the same journal, however the index came to
// it: at once, a line at a time, asked little until the end, or with the file replaced, cut or
// written over under it.

#include "bus/bus.h"
#include "folder_fixture.h"
#include "journal_index.h"
#include "journal_records.h"
#include "stream_capture.h"

#include <cstdlib>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

using namespace store;

namespace {

// Carries its own line end, so it can stand in a list of lines or have records joined straight to
// it.
constexpr char header[] = "id,fecha,ventanilla,operacion,camion,asiento,tipo,precio,pasajero\r\n";

// Seat type E and price 8.5 are fixed because busFileOf writes the same two for a taken seat, so a
// record and the bus file can agree. Nothing is quoted or escaped: a comma in a passenger's name
// would shift the columns.
std::string line(const std::string& id, const char* operation, const char* bus, int seat,
                 const char* passenger) {
    return id + ",2026-12-22T08:00:00-06:00,ana@pts/1," + operation + ',' + bus + ',' +
           std::to_string(seat) + ",E,8.5," + passenger + "\r\n";
}

std::string sale(const std::string& id, const char* bus, int seat, const char* passenger) {
    return line(id, "venta", bus, seat, passenger);
}

std::string cancellation(const std::string& id, const char* bus, int seat, const char* passenger) {
    return line(id, "cancelacion", bus, seat, passenger);
}

// The id is that of the record being voided, not a new one: wholeReading finds what to take out by
// it. A cancellation, in contrast, has an id of its own and stays in force beside the sale it
// undoes.
std::string voiding(const std::string& id, const char* bus, int seat, const char* passenger) {
    return line(id, "anulacion", bus, seat, passenger);
}

// The line without its line end, as a desk killed in its write leaves it.
std::string stub(std::string whole) {
    // Takes off exactly the two bytes of "\r\n", so it is only for lines built by line(); a text
    // shorter than two bytes would make the size wrap round.
    whole.resize(whole.size() - 2);
    return whole;
}

// Bus 5's file with these passengers on seats 1 to 3, students all; nullptr is a free seat.
std::string busFileOf(const char* one, const char* two, const char* three) {
    const char* passengers[] = {one, two, three};
    int students = 0;
    std::string seats;
    for (int number = 1; number <= 3; ++number) {
        const char* passenger = passengers[number - 1];
        students += passenger != nullptr ? 1 : 0;
        seats += std::to_string(number) +
                 (passenger != nullptr ? std::string(" E 8.5 1 ") + passenger : " x 0 0 x") + '\n';
    }
    // The count of students is taken from the same array as the seats, so the two agree. For
    // "Ana", nullptr, "Eva" it is "E= 2", followed by "1 E 8.5 1 Ana", "2 x 0 0 x" and "3 E 8.5 1
    // Eva".
    return "A= 0\nE= " + std::to_string(students) + "\nM= 0\nN= 0\nI= 0\n" + seats;
}

// What a whole reading of the journal holds in force for the bus.
std::vector<JournalRecord> wholeReading(const std::string& text, const bus::CBus& bus) {
    const std::string busId = bus.getBusId();
    std::vector<JournalRecord> inForce;
    static_cast<void>(readJournalRecords(
        text,
        [&](const JournalRecord& record) {
            // The bus file can speak only for its own seats, so a record of another bus is
            // answered with unknown rather than held against a seat that has the same number here.
            return record.bus == busId ? seatEvidence(bus, record) : SeatEvidence::unknown;
        },
        [&](JournalRecord& record) {
            if (record.bus != busId) {
                return;
            }
            if (record.operation == JournalOperation::voiding) {
                // A voiding is not kept itself: it removes the record that shares its id, wherever
                // that stands in the list. If none does, nothing changes.
                std::erase_if(inForce, [&](const JournalRecord& r) { return r.id == record.id; });
                return;
            }
            inForce.push_back(std::move(record));
        }));
    return inForce;
}

// Goes from the oldest record to the newest, so the last word on a seat wins. Sale a1,
// cancellation a2 and sale a3 of seat 1 give a3; once a3 is voided only a1 and a2 are left, and
// the seat has no sale. Voidings never get here, since wholeReading has already applied them.
std::map<int, std::string> salesOf(const std::vector<JournalRecord>& inForce) {
    std::map<int, std::string> sales;
    for (const JournalRecord& record : inForce) {
        const int number = std::atoi(record.seat.c_str());
        if (record.operation == JournalOperation::sale) {
            sales[number] = record.id;
        } else {
            sales.erase(number);
        }
    }
    return sales;
}

// Holds one index through a whole test, so that what it remembers from one look is put to the
// proof at the next. The order is loadBus, then a change to the file, then look(), then the
// questions.
class JournalIndexTest : public FolderTest {
protected:
    // Declared ahead of the buses and the index, so it is made before them and destroyed after
    // them, and whatever they print in between is discarded.
    CCoutCapture capture{CCoutCapture::discard};
    bus::CBus bus{"bux5", "campeche", 3};
    bus::CBus otherBus{"bux1", "merida", 3};
    CJournalIndex index;
    // Stays open from one look to the next, so the descriptor given to the index is still valid
    // while the index is questioned; -1 until the first look.
    int journal = -1;

    void TearDown() override {
        if (journal >= 0) {
            close(journal);
        }
        // The base goes last: it leaves the test's folder and removes it, and without this call
        // both would be left undone.
        FolderTest::TearDown();
    }

    void loadBus(const std::string& busFile) {
        std::istringstream in(busFile);
        ASSERT_TRUE(bus.load(in));
    }

    // As a desk looks under the lock: the journal open anew, the index brought up to it.
    void look() {
        if (journal >= 0) {
            close(journal);
        }
        // Opened by name each time because a rename may have put another file there; the old
        // descriptor would go on reading the replaced one. The status then comes from this same
        // descriptor, so it cannot describe a different file.
        journal = open("movimientos.csv", O_RDONLY | O_CLOEXEC);
        ASSERT_GE(journal, 0);
        struct stat status {};
        ASSERT_EQ(fstat(journal, &status), 0);
        ASSERT_FALSE(index.look(journal, status));
    }

    void append(const std::string& text) {
        // The stream is a temporary, so it is flushed and closed by the end of the statement and
        // the next look sees all of the text.
        std::ofstream(std::string("movimientos.csv"), std::ios::binary | std::ios::app) << text;
    }

    // The text must be what the file holds at the last look, as the expected answers are worked
    // out from it and the index's from the file.
    void expectWholeReadingsAnswers(const std::string& text) {
        const std::vector<JournalRecord> inForce = wholeReading(text, bus);
        std::optional<JournalRecord> last;
        ASSERT_FALSE(index.lastInForce(bus, last));
        if (inForce.empty()) {
            // The id is read only when the check fails, which is just when there is a record to
            // read it from.
            EXPECT_FALSE(last) << last->id;
        } else {
            ASSERT_TRUE(last);
            EXPECT_EQ(last->id, inForce.back().id);
            EXPECT_EQ(last->operation, inForce.back().operation);
            EXPECT_EQ(last->seat, inForce.back().seat);
        }
        const std::map<int, std::string> sales = salesOf(inForce);
        // The bus has seats 1 to 3; 0 and 4 are asked as well, and as no record names them their
        // answer must be an empty id.
        for (int seat = 0; seat <= 4; ++seat) {
            std::string id;
            ASSERT_FALSE(index.saleInForce(bus, seat, id));
            const auto sold = sales.find(seat);
            EXPECT_EQ(id, sold == sales.end() ? std::string() : sold->second) << "seat " << seat;
        }
    }
};

struct IndexedJournal {
    // Also the last part of the test's name, so it must be unique in the table and hold only
    // letters, digits or underscores.
    const char* name;
    // Only the last line may lack its line end, or the next one would run into it.
    std::vector<std::string> lines; // the journal, the header first
    std::string busFile;            // bus 5's, as loaded
};

void PrintTo(const IndexedJournal& row, std::ostream* out) {
    *out << row.name;
}

// Filler to put distance between two records of bus 5. The seats go round 1, 2, 3, 1 and so on;
// being sold again without a cancellation does not matter, as these rows are judged by bus 5's
// answers.
std::vector<std::string> otherBusSales(int count) {
    std::vector<std::string> lines;
    for (int n = 0; n < count; ++n) {
        lines.push_back(sale("o" + std::to_string(n), "bux1", 1 + n % 3, "Otro"));
    }
    return lines;
}

std::vector<std::string> joined(std::vector<std::string> first,
                                const std::vector<std::string>& then) {
    first.insert(first.end(), then.begin(), then.end());
    return first;
}

// Each bus file shows the seats as the whole journal leaves them, except where the tail is not
// borne out: there it shows them as they were before the tail. The rows of such a pair have the
// same lines and differ only in the bus file, so the evidence of the seats is what tells them
// apart. In VoidsPeelMoreThanIsKept the voids leave a1 and b1: seat 1 is sold by a1 again, and the
// last record in force is b1.
const IndexedJournal indexedJournals[] = {
    {"Empty", {}, busFileOf(nullptr, nullptr, nullptr)},
    {"HeaderOnly", {header}, busFileOf(nullptr, nullptr, nullptr)},
    {"SalesOfTwoBuses",
     {header, sale("a1", "bux5", 1, "Ana"), sale("o1", "bux1", 1, "Otro"),
      sale("a2", "bux5", 2, "Luis"), sale("o2", "bux1", 2, "Otro")},
     busFileOf("Ana", "Luis", nullptr)},
    {"TheLastVoided",
     {header, sale("a1", "bux5", 1, "Ana"), sale("a2", "bux5", 2, "Luis"),
      voiding("a2", "bux5", 2, "Luis")},
     busFileOf("Ana", nullptr, nullptr)},
    {"AnOlderOneVoided",
     {header, sale("a1", "bux5", 1, "Ana"), sale("a2", "bux5", 2, "Luis"),
      voiding("a1", "bux5", 1, "Ana"), sale("o1", "bux1", 1, "Otro")},
     busFileOf(nullptr, "Luis", nullptr)},
    {"AVoidWhoseRecordIsFarBack",
     joined(joined({header, sale("a1", "bux5", 2, "Ana"), sale("a2", "bux5", 3, "Eva")},
                   otherBusSales(40)),
            {voiding("a1", "bux5", 2, "Ana"), sale("o99", "bux1", 1, "Otro")}),
     busFileOf(nullptr, nullptr, "Eva")},
    {"CancelledAndSoldAgain",
     {header, sale("a1", "bux5", 1, "Ana"), cancellation("a2", "bux5", 1, "Ana"),
      sale("a3", "bux5", 1, "Ana")},
     busFileOf("Ana", nullptr, nullptr)},
    {"TheResaleVoided",
     {header, sale("a1", "bux5", 1, "Ana"), cancellation("a2", "bux5", 1, "Ana"),
      sale("a3", "bux5", 1, "Ana"), voiding("a3", "bux5", 1, "Ana")},
     busFileOf(nullptr, nullptr, nullptr)},
    // More records in force of one seat than are kept, then voids of all but the first.
    {"VoidsPeelMoreThanIsKept",
     {header, sale("a1", "bux5", 1, "Ana"), cancellation("a2", "bux5", 1, "Ana"),
      sale("a3", "bux5", 1, "Ana"), cancellation("a4", "bux5", 1, "Ana"),
      sale("a5", "bux5", 1, "Ana"), cancellation("a6", "bux5", 1, "Ana"),
      sale("b1", "bux5", 2, "Luis"), voiding("a6", "bux5", 1, "Ana"),
      voiding("a5", "bux5", 1, "Ana"), voiding("a4", "bux5", 1, "Ana"),
      voiding("a3", "bux5", 1, "Ana"), voiding("a2", "bux5", 1, "Ana")},
     busFileOf("Ana", "Luis", nullptr)},
    {"JunkBetweenRecords",
     {header, sale("a1", "bux5", 1, "Ana"), "notas del turno\r\n", "a9,sin,columnas\n",
      sale("a2", "bux5", 3, "Eva")},
     busFileOf("Ana", nullptr, "Eva")},
    {"ATailTheBusFileBearsOut",
     {header, sale("a1", "bux5", 1, "Ana"), stub(sale("a2", "bux5", 3, "Eva"))},
     busFileOf("Ana", nullptr, "Eva")},
    {"ATailTheBusFileDoesNotBearOut",
     {header, sale("a1", "bux5", 1, "Ana"), stub(sale("a2", "bux5", 3, "Eva"))},
     busFileOf("Ana", nullptr, nullptr)},
    {"AVoidingTailTheBusFileBearsOut",
     {header, sale("a1", "bux5", 1, "Ana"), sale("a2", "bux5", 3, "Eva"),
      stub(voiding("a2", "bux5", 3, "Eva"))},
     busFileOf("Ana", nullptr, nullptr)},
    {"AVoidingTailTheBusFileDoesNotBearOut",
     {header, sale("a1", "bux5", 1, "Ana"), sale("a2", "bux5", 3, "Eva"),
      stub(voiding("a2", "bux5", 3, "Eva"))},
     busFileOf("Ana", nullptr, "Eva")},
    {"ATailOfAnotherBus",
     {header, sale("a1", "bux5", 1, "Ana"), stub(sale("o1", "bux1", 3, "Eva"))},
     busFileOf("Ana", nullptr, nullptr)},
};

std::string textOf(const std::vector<std::string>& lines, std::size_t count) {
    std::string text;
    for (std::size_t at = 0; at < count; ++at) {
        text += lines[at];
    }
    return text;
}

// Takes the parameter through WithParamInterface because the fixture is already a testing::Test;
// TestWithParam would bring in a second one.
class IndexedJournalTest : public JournalIndexTest,
                           public testing::WithParamInterface<IndexedJournal> {};

TEST_P(IndexedJournalTest, ReadAtOnce) {
    loadBus(GetParam().busFile);
    const std::string text = textOf(GetParam().lines, GetParam().lines.size());
    writeFile("movimientos.csv", text);
    look();
    expectWholeReadingsAnswers(text);
}

TEST_P(IndexedJournalTest, ReadALineAtATime) {
    loadBus(GetParam().busFile);
    const std::vector<std::string>& lines = GetParam().lines;
    // The journal has to exist before the first look, which opens it without creating it.
    writeFile("movimientos.csv", "");
    // Starts at no lines and includes the full count, so a journal of four lines is looked at five
    // times, the first time empty. The bus file is the final one all along; both readings are
    // given the same bus, so their answers can still be compared.
    for (std::size_t count = 0; count <= lines.size(); ++count) {
        if (count > 0) {
            append(lines[count - 1]);
        }
        look();
        expectWholeReadingsAnswers(textOf(lines, count));
    }
}

// Looked at first halfway, where only another bus was asked about, so that bus 5's records are
// beyond what was read back when the rest comes.
TEST_P(IndexedJournalTest, AskedLittleUntilTheEnd) {
    loadBus(GetParam().busFile);
    const std::vector<std::string>& lines = GetParam().lines;
    // For the thirteen lines of VoidsPeelMoreThanIsKept this is 6: the first look finds the header
    // and a1 to a5, and each of the seven looks after it finds one line more.
    const std::size_t half = lines.size() / 2;
    writeFile("movimientos.csv", textOf(lines, half));
    for (std::size_t count = half; count <= lines.size(); ++count) {
        if (count > half) {
            append(lines[count - 1]);
        }
        look();
        std::optional<JournalRecord> last;
        // Only asked so that the index has a question to answer at each look; what it says of the
        // other bus is not checked. Asking about bus 5 here would defeat the test.
        ASSERT_FALSE(index.lastInForce(otherBus, last));
    }
    expectWholeReadingsAnswers(textOf(lines, lines.size()));
}

INSTANTIATE_TEST_SUITE_P(Index, IndexedJournalTest, testing::ValuesIn(indexedJournals),
                         [](const testing::TestParamInfo<IndexedJournal>& row) {
                             return row.param.name;
                         });

// What can happen to the journal under a desk between two of its looks.
struct JournalChange {
    const char* name;
    // Run between two looks with the journal holding the first text; the second is another of the
    // same length to write over it.
    void (*make)(const std::string& before, const std::string& after);
};

void PrintTo(const JournalChange& row, std::ostream* out) {
    *out << row.name;
}

// Opens without truncating, so the file keeps its inode and any bytes beyond the text. Written at
// the file's end, the text lengthens it.
void writeAt(const std::string& text, off_t offset) {
    const int file = open("movimientos.csv", O_WRONLY);
    ASSERT_GE(file, 0);
    ASSERT_EQ(pwrite(file, text.data(), text.size(), offset), static_cast<ssize_t>(text.size()));
    close(file);
}

class JournalChangeTest : public JournalIndexTest,
                          public testing::WithParamInterface<JournalChange> {};

TEST_P(JournalChangeTest, TheIndexAnswersForTheJournalAsItIsNow) {
    loadBus(busFileOf("Ana", nullptr, "Eva"));
    const std::string before = std::string(header) + sale("a1", "bux5", 1, "Ana") +
                               sale("a2", "bux5", 2, "Luis") + sale("a3", "bux5", 3, "Eva");
    // The same length, and the same but for the seat of its last record.
    const std::string after = std::string(header) + sale("b1", "bux5", 1, "Ana") +
                              sale("a2", "bux5", 2, "Luis") + sale("a3", "bux5", 1, "Eva");
    // With equal lengths, writing one over the other leaves the file's size as it was, so the size
    // cannot give the change away. The answers do differ: seat 1's sale goes from a1 to a3, and
    // seat 3 no longer has one.
    ASSERT_EQ(before.size(), after.size());
    writeFile("movimientos.csv", before);
    look();
    expectWholeReadingsAnswers(before);

    GetParam().make(before, after);
    look();
    // The expected answers are read from the file as the change left it, so a new row needs no
    // expectations of its own.
    expectWholeReadingsAnswers(contentOf("movimientos.csv"));
}

INSTANTIATE_TEST_SUITE_P(
    Index, JournalChangeTest,
    testing::Values(
        // A new day: another file by the journal's name.
        JournalChange{"ReplacedByANewDay",
                      [](const std::string&, const std::string&) {
                          std::ofstream(std::string("movimientos.csv.nuevo"), std::ios::binary)
                              << std::string(header) + sale("n1", "bux5", 3, "Eva");
                          // The new file is complete and closed by now, and the rename puts it in
                          // place in one step under a different inode.
                          ASSERT_EQ(rename("movimientos.csv.nuevo", "movimientos.csv"), 0);
                      }},
        JournalChange{
            "CutShorter",
            [](const std::string& before, const std::string&) {
                // The text is 257 bytes, so 128 are left: the 67 of the header and a1's line
                // without its two-byte end. The index must drop a2 and a3 and treat a1 as a tail.
                ASSERT_EQ(truncate("movimientos.csv", static_cast<off_t>(before.size() / 2)), 0);
            }},
        JournalChange{"CutShorterThenGrownPastWhereItWas",
                      [](const std::string& before, const std::string& after) {
                          ASSERT_EQ(truncate("movimientos.csv", 0), 0);
                          // One record longer than before, on the same inode: by size alone it
                          // would pass for a journal that was only added to.
                          writeAt(after + sale("c1", "bux5", 2, "Luis"), 0);
                          static_cast<void>(before);
                      }},
        JournalChange{"WrittenOverInPlace",
                      [](const std::string&, const std::string& after) { writeAt(after, 0); }},
        JournalChange{"WrittenOverAndAddedTo",
                      [](const std::string&, const std::string& after) {
                          // The added voiding makes the file grow while earlier bytes change too,
                          // so reading on from the old end would miss b1 and a3's new seat.
                          writeAt(after + voiding("a2", "bux5", 2, "Luis"), 0);
                      }},
        JournalChange{"AddedToByAnotherDesk",
                      [](const std::string& before, const std::string&) {
                          // The one change here that keeps every earlier byte and adds to them. It
                          // leaves a2, a3 and d1 in force: only seat 2 is still sold, and the last
                          // record is d1.
                          writeAt(cancellation("d1", "bux5", 3, "Eva") +
                                      voiding("a1", "bux5", 1, "Ana"),
                                  static_cast<off_t>(before.size()));
                      }}),
    [](const testing::TestParamInfo<JournalChange>& row) { return row.param.name; });

TEST_F(JournalIndexTest, TheDesksOwnRecordIsTakenInWithoutReadingItBack) {
    loadBus(busFileOf("Ana", nullptr, nullptr));
    const std::string before = std::string(header) + sale("a1", "bux5", 1, "Ana");
    writeFile("movimientos.csv", before);
    look();
    const std::string written = sale("a2", "bux5", 2, "Luis");
    // The record is parsed from the line without its end, while the file and the index are both
    // given the line with it.
    std::optional<JournalRecord> record = recordOfLine(stub(written));
    ASSERT_TRUE(record);
    append(written);
    index.wrote(*record, written);
    // There has been no look since the append, so the index can know this end only from wrote():
    // 130 bytes before and 64 written make 194.
    EXPECT_EQ(index.wholeEnd(), static_cast<off_t>(before.size() + written.size()));
    expectWholeReadingsAnswers(before + written);
    // Another desk's void of it after.
    const std::string voided = voiding("a2", "bux5", 2, "Luis");
    append(voided);
    // This look has to carry on from the end that wrote() set. The void then takes out a2, a
    // record the index was told of and did not find by a look, and a1 is the last in force again.
    look();
    expectWholeReadingsAnswers(before + written + voided);
}

} // namespace
