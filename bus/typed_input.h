#pragma once

#include <optional>
#include <string>

namespace bus {

// What the clerk types at the dialogues' prompts, read a whole line at a time from std::cin so
// that nothing left over is taken as the answer to a later prompt.

// A seat number: a decimal integer, blanks around it allowed. Answers std::nullopt for anything
// else (and at end of input, with the stream marked so).
std::optional<long long> readSeatNumber();

// A passenger name: the first word of the next line that has one, cut to the 19 characters a
// seat holds; the rest of the line is dropped. std::nullopt at end of input.
std::optional<std::string> readPassengerName();

// True once std::cin has reached the end of input.
bool typedInputEnded();

} // namespace bus
