// The printer's jobs read back byte by byte: a ticket, a cancellation slip and a passenger list
// decode to their lines, code page, QR code and cut, and nothing typed or read from a file ever
// becomes a printer command.

#include "escpos_reading.h"
#include "printer/passenger_list.h"
#include "printer/ticket.h"
#include "printer/ticket_of_record.h"
#include "store/journal_record.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using harness::EscPosJob;
using harness::readEscPos;
using printer::PaperWidth;
using printer::TicketFacts;

// The code page each job must select, compared with the number readEscPos finds in its bytes.
constexpr int windows1252 = 16;
// 34 characters long, so it fits one line of wide paper but runs two past the 32 columns of narrow
// paper.
constexpr char saleId[] = "1766420000-4242-9f3a61c2e07b5d18-1";

store::JournalRecord saleRecord(const std::string& passenger) {
    return {saleId,      "2026-12-22T08:01:12-06:00",
            "ana@pts/3", store::JournalOperation::sale,
            "bux1",      "4",
            "E",         "127.5",
            passenger};
}

TicketFacts saleFacts(const std::string& passenger) {
    return printer::ticketOfRecord(saleRecord(passenger), "Central de autobuses");
}

TEST(TicketJob, SaleDecodesToItsLinesCodePageQrCodeAndCut) {
    // The name goes in as UTF-8 and is expected back as UTF-8, although the job carries it in
    // Windows-1252: the reader decodes it again.
    const EscPosJob job =
        readEscPos(printer::ticketJob(saleFacts("Pe\u00f1a"), PaperWidth::wide80));
    EXPECT_TRUE(job.initialised);
    EXPECT_EQ(job.codePage, windows1252);
    // The tests below rely on these positions: 0 is the station, 2 a blank that a reprint fills, 7
    // the passenger, 9 the price and 14 the number. The time is cut to the minute, without seconds
    // or offset.
    EXPECT_EQ(job.lines, (std::vector<std::string>{
                             "Central de autobuses",
                             "BOLETO",
                             "",
                             "Camion........: bux1",
                             "Destino.......: Merida",
                             "Salida........: 07:00",
                             "Asiento.......: 4",
                             "Pasajero......: Pe\u00f1a",
                             "Tipo..........: ESTUDIANTE",
                             "Precio........: $127.50",
                             "Fecha.........: 2026-12-22 08:01",
                             "Ventanilla....: ana@pts/3",
                             "",
                             "Boleto numero",
                             "1766420000-4242-9f3a61c2e07b5d18-1",
                             "",
                         }));
    EXPECT_EQ(job.qrCodes, std::vector<std::string>{saleId});
    EXPECT_TRUE(job.cutLast);
    EXPECT_EQ(job.strayControls, 0);
}

TEST(TicketJob, AccentsAreOneWindows1252ByteEach) {
    const std::string bytes = printer::ticketJob(saleFacts("Pe\u00f1a"), PaperWidth::wide80);
    // The raw bytes are searched, because the decoded lines would not show how the letter was
    // encoded. The literal is split after F1, as the following a is a hexadecimal digit and would
    // be read as part of the escape.
    EXPECT_NE(bytes.find("Pe\xF1"
                         "a\n"),
              std::string::npos);
}

TEST(TicketJob, NarrowPaperWrapsLongLinesWithinItsWidth) {
    TicketFacts facts = saleFacts("Maximiliano");
    facts.window = "administradora@pts/12345";
    const EscPosJob job = readEscPos(printer::ticketJob(facts, PaperWidth::narrow58));
    EXPECT_EQ(job.widestLine, 32);
    // Index 10 is the Fecha line; the ten before it fit the narrow paper and keep their places.
    const std::vector<std::string> tail(job.lines.begin() + 10, job.lines.end());
    // The label and its colon take 16 of the 32 columns, leaving 16 for the value:
    // "administradora@p" fills them and "ts/12345" goes on below, indented by 16. The number has
    // no label on its line, so its last two characters continue at the left edge.
    EXPECT_EQ(tail, (std::vector<std::string>{"Fecha.........: 2026-12-22 08:01",
                                              "Ventanilla....: administradora@p",
                                              "                ts/12345", "", "Boleto numero",
                                              "1766420000-4242-9f3a61c2e07b5d18", "-1", ""}))
        << "the window's line goes on under its value, the number's at the left";
    // Wrapping touches just the printed text; the QR code keeps the number in one piece.
    EXPECT_EQ(job.qrCodes, std::vector<std::string>{saleId});
}

TEST(TicketJob, CancellationSlipCarriesTheSalesNumberAndItsOwn) {
    store::JournalRecord record = saleRecord("Ana");
    record.id = "1766420000-4242-9f3a61c2e07b5d18-7";
    record.operation = store::JournalOperation::cancellation;
    // The record now has its own number ending in -7, so the number of the original sale is passed
    // separately.
    const TicketFacts facts = printer::ticketOfRecord(record, "Central de autobuses", saleId);
    const EscPosJob job = readEscPos(printer::ticketJob(facts, PaperWidth::wide80));
    // The slip has two lines more than the 16 of a sale, for the cancellation's own number and its
    // heading.
    ASSERT_GE(job.lines.size(), 18U);
    EXPECT_EQ(job.lines[1], "CANCELACION DE BOLETO");
    EXPECT_EQ(job.lines[9], "Devuelto......: $127.50");
    EXPECT_EQ(job.lines[13], "Boleto numero");
    EXPECT_EQ(job.lines[14], saleId);
    EXPECT_EQ(job.lines[15], "Cancelacion numero");
    EXPECT_EQ(job.lines[16], "1766420000-4242-9f3a61c2e07b5d18-7");
    // The code carries the number of the sale, not that of the cancellation, so the slip and the
    // ticket scan alike.
    EXPECT_EQ(job.qrCodes, std::vector<std::string>{saleId});
    EXPECT_TRUE(job.cutLast);
}

TEST(TicketJob, ReprintIsMarked) {
    TicketFacts facts = saleFacts("Ana");
    facts.reprint = true;
    const EscPosJob job = readEscPos(printer::ticketJob(facts, PaperWidth::wide80));
    ASSERT_GE(job.lines.size(), 3U);
    EXPECT_EQ(job.lines[2], "REIMPRESION");
}

// What a bus file or journal written by hand can hold, where a name or a station's name goes.
struct HostileText {
    const char* label;
    std::string text;
    std::string printed;
};

class HostileTextTest : public ::testing::TestWithParam<HostileText> {};

TEST_P(HostileTextTest, NeverReachesThePrinterAsACommand) {
    // The same text goes in as passenger, station and number, so each of these ways into the job
    // is tried at once.
    TicketFacts facts = saleFacts(GetParam().text);
    facts.station = GetParam().text;
    facts.number = GetParam().text;
    // The printed forms are at most 9 characters, which fit after a 16-column label even on narrow
    // paper, so the same lines are expected at both widths.
    for (const PaperWidth width : {PaperWidth::narrow58, PaperWidth::wide80}) {
        const EscPosJob job = readEscPos(printer::ticketJob(facts, width));
        EXPECT_EQ(job.strayControls, 0);
        EXPECT_TRUE(job.cutLast);
        EXPECT_EQ(job.codePage, windows1252);
        ASSERT_GE(job.lines.size(), 8U);
        EXPECT_EQ(job.lines[0], GetParam().printed);
        EXPECT_EQ(job.lines[7], "Pasajero......: " + GetParam().printed);
    }
}

// Each unprintable or unknown character becomes one question mark and its neighbours stay: the
// three UTF-8 bytes of U+4E2D give a single one, while ESC @ leaves its harmless @. The NUL case
// passes its length, 5, or the text would end at Ana. One expected literal is split between two
// question marks because a following parenthesis would form a trigraph in older standards. The
// final lambda names each test by its label, so labels must be unique and alphanumeric.
INSTANTIATE_TEST_SUITE_P(
    Names, HostileTextTest,
    ::testing::Values(
        // ESC @ would reset the printer, ESC t change its code page.
        HostileText{"escape", "Pe\x1b@a\x1bt\x01", "Pe?@a?t?"},
        // GS V cuts the paper; GS ( k would print a QR of its own.
        HostileText{"groupSeparator", "A\x1dV\x42\x03\x1d(k",
                    "A?VB?"
                    "?(k"},
        HostileText{"lineEnds", "Ana\r\nLuis", "Ana??Luis"},
        HostileText{"nul", std::string("Ana\0x", 5), "Ana?x"},
        // U+009B is CSI to a C1 terminal; U+0081 has no Windows-1252 character.
        HostileText{"c1Controls", "Ana\u009b\u0081", "Ana??"},
        HostileText{"notUtf8",
                    "Pe\xF1"
                    "a\xC3",
                    "Pe?a?"},
        HostileText{"outsideWindows1252", "\u4e2d\u00e9\u20ac", "?\u00e9\u20ac"}),
    [](const ::testing::TestParamInfo<HostileText>& named) { return named.param.label; });

// The second passenger's name holds an ESC, so both output forms are checked for replacing it.
printer::PassengerList sampleList() {
    return {"Central de autobuses",
            "bux1",
            "Merida",
            "07:00",
            {{4, "Pe\u00f1a", "ESTUDIANTE"}, {12, "Luis\x1b@", "ADULTO"}}};
}

TEST(PassengerList, TextListsEachSoldSeatWithItsTypeAndPassenger) {
    // The seat number is right-aligned under the 7 columns of Asiento and the type padded to 10,
    // the length of ESTUDIANTE, so the names line up.
    EXPECT_EQ(printer::passengerListText(sampleList()), "Central de autobuses\n"
                                                        "Lista de pasajeros\n"
                                                        "Camion bux1 a Merida, salida 07:00\n"
                                                        "\n"
                                                        "Asiento Tipo       Pasajero\n"
                                                        "      4 ESTUDIANTE Pe\u00f1a\n"
                                                        "     12 ADULTO     Luis?@\n"
                                                        "Pasajeros: 2\n");
}

TEST(PassengerList, JobHoldsTheSameLinesThenACut) {
    const EscPosJob job = readEscPos(printer::passengerListJob(sampleList(), PaperWidth::narrow58));
    EXPECT_EQ(job.codePage, windows1252);
    EXPECT_EQ(job.strayControls, 0);
    EXPECT_TRUE(job.cutLast);
    // The bus line is 34 characters, so it breaks after 32, in the middle of 07:00. Unlike the
    // text form, the job has a blank line before the count.
    EXPECT_EQ(job.lines, (std::vector<std::string>{
                             "Central de autobuses", "Lista de pasajeros",
                             "Camion bux1 a Merida, salida 07:", "00", "",
                             "Asiento Tipo       Pasajero", "      4 ESTUDIANTE Pe\u00f1a",
                             "     12 ADULTO     Luis?@", "", "Pasajeros: 2"}));
}

} // namespace
