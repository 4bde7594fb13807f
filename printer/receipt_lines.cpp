#include "receipt_lines.h"

#include "escpos.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <system_error>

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
    // from_chars, not strtod: the locale's decimal comma must not change what a price reads.
    double amount = 0;
    const char* const end = price.data() + price.size();
    const auto [stop, error] = std::from_chars(price.data(), end, amount);
    constexpr double largest = 1e12;
    if (price.empty() || error != std::errc{} || stop != end || !(std::fabs(amount) < largest)) {
        return price;
    }
    const long long cents = std::llround(amount * 100);
    const long long whole = std::llabs(cents) / 100;
    const long long part = std::llabs(cents) % 100;
    return std::string(cents < 0 ? "-$" : "$") + std::to_string(whole) + "." +
           (part < 10 ? "0" : "") + std::to_string(part);
}

} // namespace printer
