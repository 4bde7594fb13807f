#pragma once

#include <string>
#include <string_view>

namespace printer {

// A receipt built line by line for a paper of so many characters: every text goes in as UTF-8
// through escpos::printableText, and a line longer than the paper goes on onto the next.
class CReceiptLines {
public:
    explicit CReceiptLines(int charactersPerLine);

    // The heading, centred and bold.
    void centredTitle(std::string_view utf8);
    void centred(std::string_view utf8);
    // "Asiento.......: 4", the value's lines past the first under its first character.
    void field(std::string_view label, std::string_view utf8Value);
    // The rest's lines past the first under its first character.
    void column(std::string_view utf8Lead, std::string_view utf8Rest);
    void wrapped(std::string_view utf8);
    void blank();
    void qrCode(std::string_view data);

    // The whole job: the set-up, the lines, the cut.
    [[nodiscard]] std::string job() const;

private:
    void wrap(std::string_view printable, std::size_t indent);

    std::size_t width;
    std::string body;
};

// A price as written, "127.5", with two decimals, "$127.50"; text that is no price as it is.
[[nodiscard]] std::string moneyText(const std::string& price);

} // namespace printer
