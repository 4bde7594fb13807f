#include "bus.h"

#include <array>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iomanip>
#include <istream>
#include <ostream>
#include <string>
#include <string_view>

namespace {

// The sold counters in the order of the file's first five lines.
constexpr std::array<char, 5> counterOrder{'A', 'E', 'M', 'N', 'I'};

// Longest label word and longest name a file may hold.
constexpr std::size_t longestText = 19;

// A label word, ignored, then the counter. Reading one character more than a label may hold is
// enough to tell an over-long one without taking the rest of it.
bool readCounter(std::istream& in, int& counter) {
    std::string label;
    in >> std::setw(longestText + 1) >> label;
    return in && label.size() <= longestText && in >> counter;
}

// The rest of a seat line is its name, cut from the line end and from the carriage return that
// files written on CR LF hosts carry. An empty or over-long name is a damaged line.
bool readName(std::istream& in, char (&name)[longestText + 1]) {
    constexpr auto end = std::istream::traits_type::eof();
    char text[longestText + 1];
    std::size_t length = 0;
    for (auto c = in.get(); c != end && c != '\n'; c = in.get()) {
        if (length == sizeof text) {
            return false;
        }
        text[length++] = static_cast<char>(c);
    }
    if (length > 0 && text[length - 1] == '\r') {
        --length;
    }
    // A NUL would cut the name short and a carriage return would not survive the next save:
    // neither can be written back as read.
    const std::string_view taken(text, length);
    if (length == 0 || length > longestText ||
        taken.find_first_of(std::string_view("\0\r", 2)) != std::string_view::npos) {
        return false;
    }
    std::memcpy(name, text, length);
    name[length] = '\0';
    return true;
}

// The file keeps six significant digits; a price with more is held as the file will keep it,
// so that what is saved loads back the same.
float asStored(float price) {
    // %g is the streams' default notation: six significant digits.
    char text[32];
    std::snprintf(text, sizeof text, "%g", static_cast<double>(price));
    return std::strtof(text, nullptr);
}

bool readSeat(std::istream& in, Seat& seat) {
    if (!(in >> seat.number >> seat.type >> seat.price >> seat.occupied)) {
        return false;
    }
    seat.price = asStored(seat.price);
    // The one blank before the name; a line end here means the name is missing.
    const auto blank = in.get();
    return blank != std::istream::traits_type::eof() && blank != '\n' && readName(in, seat.name);
}

} // namespace

void CBus::save(std::ostream& out) const {
    for (const char letter : counterOrder) {
        out << letter << "= " << getSold(letter) << std::endl;
    }
    for (int k = 0; k < capacity; ++k) {
        const Seat& seat = seats[k];
        out << seat.number << ' ' << seat.type << ' ' << seat.price << ' ' << seat.occupied << ' '
            << seat.name << std::endl;
    }
}

bool CBus::load(std::istream& in) {
    std::array<int, counterOrder.size()> counters{};
    bool whole = true;
    for (int& counter : counters) {
        whole = whole && readCounter(in, counter);
    }
    int seatsRead = 0;
    while (whole && seatsRead < capacity) {
        Seat seat{};
        whole = readSeat(in, seat);
        if (whole) {
            seats[seatsRead++] = seat;
        }
    }
    if (whole) {
        for (std::size_t i = 0; i < counterOrder.size(); ++i) {
            *soldCounter(counterOrder[i]) = counters[i];
        }
        return true;
    }
    // Keep what was read whole and free the rest, with counters that agree with the seats, so
    // the quotas and the seat map never contradict each other.
    for (int k = seatsRead; k < capacity; ++k) {
        freeSeat(seats[k], k + 1);
    }
    recountFromSeats();
    return false;
}
