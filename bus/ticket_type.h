#pragma once

#include <array>

// The five ticket types. Four carry a discount on the base price and a per-bus quota; adult
// tickets are limited only by the free seats.
struct TicketType {
    char letter;                  // stored in the seat and the bus file
    char key;                     // key at the sale's type prompt
    const char* menuLine;         // line of the sale's type prompt
    const char* confirmationWord; // shown in the sale's confirmation, never stored
    double discount;              // share of the base price taken off
    int colour;                   // seat-map colour of its counter and seats
    const char* quotaFullMessage; // the sale's refusal once the quota is reached; none for adults
};

inline constexpr std::array<TicketType, 5> ticketTypes{{
    {'A', '1', "1 : Adulto", "ADULTO", 0.0, 2, nullptr},
    {'E', '2', "2 : Estudiante", "ESTUDIANTE", 0.15, 3, "promocion estudiante llena"},
    {'M', '3', "3 : Maestro", "MAESTRO", 0.25, 4, "promocion maestro llena"},
    {'N', '4', "4 : Ninio", "INFANTE", 0.5, 5, "promocion ni\xF1o llena"},
    {'I', '5', "5 : Insen", "INSEN", 0.7, 6, "promocion insen llena"},
}};

// The type of a seat letter or of a key at the type prompt; nullptr when none has it.
const TicketType* ticketTypeByLetter(char letter);
const TicketType* ticketTypeByKey(int key);

// price - price * discount, in double precision, as the seat stores it.
float discountedPrice(float price, const TicketType& type);
