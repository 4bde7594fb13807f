#include "bus/bus.h"
#include "bus/ticket_type.h"

#include <array>
#include <charconv>
#include <cstddef>
#include <istream>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace bus {

namespace {

// Longest label word and longest name a file may hold.
constexpr std::size_t longestText = 19;

constexpr std::string_view blanks = " \t";

// The file's lines without their line ends, including the carriage return that files written
// on CR LF hosts carry.
std::vector<std::string_view> splitLines(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (line.ends_with('\r')) {
            line.remove_suffix(1);
        }
        lines.push_back(line);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    }
    return lines;
}

bool isBlank(std::string_view line) {
    return line.find_first_not_of(blanks) == std::string_view::npos;
}

// Takes the next word of the line, after the blanks before it.
std::string_view takeWord(std::string_view& line) {
    const std::size_t start = std::min(line.find_first_not_of(blanks), line.size());
    line.remove_prefix(start);
    const std::size_t length = std::min(line.find_first_of(blanks), line.size());
    const std::string_view word = line.substr(0, length);
    line.remove_prefix(length);
    return word;
}

template <typename Number> std::optional<Number> numberIn(std::string_view word) {
    Number value{};
    const char* end = word.data() + word.size();
    const auto [stop, error] = std::from_chars(word.data(), end, value);
    if (word.empty() || error != std::errc() || stop != end) {
        return std::nullopt;
    }
    return value;
}

// A label word, ignored, then the counter, and nothing else.
std::optional<int> readCounter(std::string_view line) {
    const std::string_view label = takeWord(line);
    const std::optional<int> counter = numberIn<int>(takeWord(line));
    if (label.empty() || label.size() > longestText || !isBlank(line)) {
        return std::nullopt;
    }
    return counter;
}

// A name is written back as it was read, and shown on the clerk's screen: it must fit its field
// and hold no control character.
bool readName(std::string_view text, char (&name)[longestText + 1]) {
    if (text.empty() || text.size() > longestText) {
        return false;
    }
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) {
            return false;
        }
    }
    text.copy(name, text.size());
    name[text.size()] = '\0';
    return true;
}

// A seat's letter and its flag must agree, or the counters and the seat map would not: free
// seats are 'x', sold ones a ticket type's letter with a price, held ones '?'.
bool isConsistent(const Seat& seat) {
    switch (seat.occupied) {
    case freeSeatMark:
        return seat.type == freeSeatType;
    case soldSeatMark:
        return ticketTypeByLetter(seat.type) != nullptr;
    case heldSeatMark:
        return seat.type == heldSeatType;
    default:
        return false;
    }
}

// number, type, price, occupied, one blank, then the rest of the line is the name.
std::optional<Seat> readSeat(std::string_view line) {
    Seat seat{};
    const std::optional<int> number = numberIn<int>(takeWord(line));
    const std::string_view type = takeWord(line);
    const std::optional<CMoney> price = CMoney::fromText(takeWord(line));
    const std::optional<int> occupied = numberIn<int>(takeWord(line));
    if (!number || type.size() != 1 || !price || !occupied || line.empty() ||
        blanks.find(line.front()) == std::string_view::npos ||
        !readName(line.substr(1), seat.name)) {
        return std::nullopt;
    }
    seat.number = *number;
    seat.type = type.front();
    seat.price = *price;
    seat.occupied = *occupied;
    if (!isConsistent(seat)) {
        return std::nullopt;
    }
    return seat;
}

} // namespace

void CBus::save(std::ostream& out) const {
    for (const TicketType& type : ticketTypes) {
        out << type.letter << "= " << sold.*type.soldCounter << std::endl;
    }
    for (int k = 0; k < capacity; ++k) {
        const Seat& seat = seats[k];
        out << seat.number << ' ' << seat.type << ' ' << seat.price << ' ' << seat.occupied << ' '
            << seat.name << std::endl;
    }
}

int CBus::seatLinesIn(std::string_view text) {
    std::vector<std::string_view> lines = splitLines(text);
    while (!lines.empty() && isBlank(lines.back())) {
        lines.pop_back();
    }
    return static_cast<int>(lines.size() > ticketTypes.size() ? lines.size() - ticketTypes.size()
                                                              : 0);
}

bool CBus::load(std::istream& in) {
    std::string text;
    char buffer[4096];
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
        text.append(buffer, static_cast<std::size_t>(in.gcount()));
    }
    const std::vector<std::string_view> lines = splitLines(text);
    const std::size_t seatCount = static_cast<std::size_t>(capacity);
    const std::size_t firstSeatLine = ticketTypes.size();
    bool whole = lines.size() >= firstSeatLine + seatCount;

    std::array<std::optional<int>, ticketTypes.size()> counters{};
    for (std::size_t i = 0; i < counters.size() && i < lines.size(); ++i) {
        counters[i] = readCounter(lines[i]);
    }

    // Every line after the counters may carry a seat; blank lines after the last seat are
    // allowed. A seat is taken from a line only where no other line claims the same number.
    std::vector<std::optional<Seat>> read;
    std::vector<int> claims(seatCount + 1, 0);
    for (std::size_t index = firstSeatLine; index < lines.size(); ++index) {
        const bool pastLastSeat = index >= firstSeatLine + seatCount;
        if (pastLastSeat && isBlank(lines[index])) {
            read.emplace_back();
            continue;
        }
        read.push_back(readSeat(lines[index]));
        const std::optional<Seat>& seat = read.back();
        whole = whole && !pastLastSeat && seat.has_value() &&
                seat->number == static_cast<int>(index - firstSeatLine) + 1;
        if (seat && seat->number >= 1 && seat->number <= capacity) {
            ++claims[static_cast<std::size_t>(seat->number)];
        }
    }

    std::vector<bool> found(seatCount + 1, false);
    for (const std::optional<Seat>& seat : read) {
        if (seat && seat->number >= 1 && seat->number <= capacity &&
            claims[static_cast<std::size_t>(seat->number)] == 1) {
            seats[seat->number - 1] = *seat;
            found[static_cast<std::size_t>(seat->number)] = true;
        }
    }
    for (int number = 1; number <= capacity; ++number) {
        if (!found[static_cast<std::size_t>(number)]) {
            holdSeat(seats[number - 1], number);
        }
    }

    // The counters are always the seats' own; a file whose counters say otherwise is not one
    // the desk wrote.
    recountFromSeats();
    for (std::size_t i = 0; i < ticketTypes.size(); ++i) {
        whole = whole && counters[i] == sold.*ticketTypes[i].soldCounter;
    }
    return whole;
}

} // namespace bus
