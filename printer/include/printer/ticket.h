#pragma once

#include <optional>
#include <string>

namespace printer {

// The paper of a receipt printer: 58 mm holds 32 characters a line, 80 mm holds 48.
enum class PaperWidth { narrow58, wide80 };

[[nodiscard]] int charactersPerLine(PaperWidth width);

// What a ticket or a cancellation slip tells, each field as the journal holds it: text in UTF-8,
// from outside and so never trusted to be printable.
struct TicketFacts {
    enum Kind { sale, cancellation };

    Kind kind = sale;
    bool reprint = false;
    std::string station;
    std::string bus;
    std::string destination;
    std::string departure;
    std::string seat;
    std::string passenger;
    std::string type; // the type's word, "ESTUDIANTE"
    std::string price;
    std::string moment; // "2026-12-22T08:01:12-06:00"
    std::string window;
    std::string number; // the sale's record id: the ticket's number and its QR code
    // A slip's own record, beside the number of the ticket it undoes.
    std::optional<std::string> cancellationNumber;
};

// The ticket as an ESC/POS job: the printer set up for Windows-1252, the lines, the number as a
// QR code, then a cut. Nothing of the facts ever reaches the job as a command.
[[nodiscard]] std::string ticketJob(const TicketFacts& facts, PaperWidth width);

} // namespace printer
