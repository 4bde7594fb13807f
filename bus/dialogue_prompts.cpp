/*
 * Steps that end a dialogue early by returning nullopt: a bad seat is refused first, a missing
 * answer is not.
 */
#include "dialogue_prompts.h"

#include "bus/dialogue_texts.h"
#include "console/console.h"
#include "typed_input.h"

#include <iostream>

namespace bus {

void refuse(const char* message) {
    std::cout << message;
    console::getch();
}

std::optional<int> askSeatNumber(int capacity) {
    std::cout << texts::seatPrompt << std::endl;
    const std::optional<std::string> answer = readAnswer();
    if (!answer) {
        return std::nullopt;
    }
    const std::optional<long long> seatNumber = seatNumberIn(*answer);
    // Range-checked as long long, so the cast to int below cannot change the value.
    if (!seatNumber || *seatNumber < 1 || *seatNumber > capacity) {
        refuse(texts::noSuchSeat);
        return std::nullopt;
    }
    return static_cast<int>(*seatNumber);
}

} // namespace bus
