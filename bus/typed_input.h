#pragma once

#include <optional>
#include <string>

namespace bus {

// What the clerk types at the dialogues' prompts, read a whole line at a time from std::cin so
// that nothing left over is taken as the answer to a later prompt.

// The next line that holds more than blanks, as >> skips blank lines before what it reads.
// std::nullopt when the clerk left the dialogue with Esc or the input ended: the dialogue then
// ends without a word.
std::optional<std::string> readAnswer();

// The answer as a seat number: a decimal integer, blanks around it allowed; std::nullopt for
// anything else.
std::optional<long long> seatNumberIn(const std::string& answer);

// The answer's first word, cut to the 19 characters a seat holds; the rest of the line is
// dropped.
std::string passengerNameIn(const std::string& answer);

} // namespace bus
