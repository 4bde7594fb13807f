/*
 * Builds a receipt by appending printer commands and wrapped text to one body, which job() then
 * frames with the set-up and the cut. Text is converted before it is measured, and commands are
 * added outside wrap, so they never count as characters of a line. Each centred or bold stretch is
 * closed by the method that opened it, because the lines after it count on plain, left-aligned
 * print.
 */
#include "receipt_lines.h"

#include "bus/money.h"
#include "escpos.h"

#include <cstdint>
#include <optional>

namespace printer {

namespace {

// "Pasajero......: " and its kind: every value starts in the same column.
constexpr std::size_t labelWidth = 14;

} // namespace

CReceiptLines::CReceiptLines(int charactersPerLine)
    : width(static_cast<std::size_t>(charactersPerLine)) {}

void CReceiptLines::centredTitle(std::string_view utf8) {
    body += escpos::boldOn;
    centred(utf8);
    body += escpos::boldOff;
}

void CReceiptLines::centred(std::string_view utf8) {
    body += escpos::alignCentre;
    wrap(escpos::printableText(utf8), 0);
    body += escpos::alignLeft;
}

// "Pasajero" gets six dots and ": ", so its value starts after 16 characters. A label longer than
// 14 is kept whole, and its value still lines up, since the indent is the lead's real length.
void CReceiptLines::field(std::string_view label, std::string_view utf8Value) {
    std::string line = escpos::printableText(label);
    if (line.size() < labelWidth) {
        line.append(labelWidth - line.size(), '.');
    }
    line += ": ";
    wrap(line + escpos::printableText(utf8Value), line.size());
}

void CReceiptLines::column(std::string_view utf8Lead, std::string_view utf8Rest) {
    const std::string lead = escpos::printableText(utf8Lead);
    wrap(lead + escpos::printableText(utf8Rest), lead.size());
}

void CReceiptLines::wrapped(std::string_view utf8) {
    wrap(escpos::printableText(utf8), 0);
}

void CReceiptLines::blank() {
    body += '\n';
}

void CReceiptLines::qrCode(std::string_view data) {
    body += escpos::alignCentre;
    body += escpos::qrCode(escpos::printableText(data));
    body += '\n';
    body += escpos::alignLeft;
}

std::string CReceiptLines::job() const {
    std::string job(escpos::start);
    job += body;
    job += escpos::feedAndCut;
    return job;
}

// Cuts by count, not at blanks. With a width of 32 and an indent of 16, a text of 35 gives a line
// of 32, then 16 blanks and the last 3. Empty text still makes one empty line. The width must be
// above zero, or the loop would not advance.
void CReceiptLines::wrap(std::string_view printable, std::size_t indent) {
    // A paper narrower than the indent would never move on: the rest then starts at the left.
    const std::size_t rest = indent < width ? width - indent : width;
    const std::string margin(indent < width ? indent : 0, ' ');
    body.append(printable.substr(0, width));
    body += '\n';
    for (std::size_t at = width; at < printable.size(); at += rest) {
        body += margin;
        body.append(printable.substr(at, rest));
        body += '\n';
    }
}

std::string moneyText(const std::string& price) {
    const std::optional<bus::CMoney> amount = bus::CMoney::fromText(price);
    if (!amount) {
        return price;
    }
    // 12705 cents leave a part of 5, which needs the added zero to read "$127.05".
    const std::int64_t part = amount->cents() % 100;
    return "$" + std::to_string(amount->cents() / 100) + "." + (part < 10 ? "0" : "") +
           std::to_string(part);
}

} // namespace printer
