#pragma once

#include <optional>

namespace bus {

// Steps the sale and the cancellation share.

// Shows a refusal without a line end and waits for a key before the dialogue returns.
void refuse(const char* message);

// Asks for a seat and reads it, blank lines skipped. Answers the seat number when it is a seat
// of the bus; anything else is refused as a seat that does not exist, except Esc and the end of
// input, which end quietly.
std::optional<int> askSeatNumber(int capacity);

} // namespace bus
