/*
 * Turns the text of a route file into a table of routes, or into one problem and the line it is
 * on. CLineReader feeds inih a line at a time, takeSetting gathers the keys into sections, and
 * only once the whole text has parsed does routeOf check their values. Parsing and routeOf share
 * the reader's one refusal, which also stops it from giving more lines. The headers passed are
 * counted against the headers taken by sections, which is how a section without keys is noticed.
 */
#include "encoding/cp1252.h"
#include "store/route_file.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <ini.h>
#include <map>
#include <set>

namespace store {

namespace {

using bus::CMoney;

// The seat map draws twenty seats within 80x24.
constexpr int mostSeats = 20;
// The bus file's name keeps this much of the bus's identifier, and the identifier's field 19.
constexpr std::size_t fileNameLetters = 15;
constexpr std::size_t longestBusId = 19;
// "| Destino      : " and "Con destino a...... " leave room for the bus's 19-character field.
constexpr std::size_t longestDestination = 19;
// The main menu's box leaves 23 columns after "1.  ".
constexpr std::size_t longestMenuLabel = 23;
// The limit itself is refused, so 99999.99 is the highest fare taken.
constexpr std::int64_t fareLimitCents = 100000 * 100;

// A key of a route's section and the line it stood on.
struct Setting {
    std::string value;
    int line;
};

// The line is the header's, for problems that belong to no single key. The transparent comparison
// lets a key be looked up without building a string.
struct Section {
    std::string busId;
    int line;
    std::map<std::string, Setting, std::less<>> settings;
};

constexpr const char* requiredKeys[] = {"destino",     "salida", "tarifa", "asientos",
                                        "estudiantes", "ninos",  "insen",  "maestros"};
constexpr const char* optionalKeys[] = {"menu"};

bool isKnownKey(std::string_view key) {
    const auto named = [key](const char* known) { return key == known; };
    return std::any_of(std::begin(requiredKeys), std::end(requiredKeys), named) ||
           std::any_of(std::begin(optionalKeys), std::end(optionalKeys), named);
}

// What inih reads, a line at a time, so that the line it is on is always known; the section
// headers are noted as they pass, as inih says nothing of a section without keys.
class CLineReader {
public:
    // Only a view is kept, so the text must outlive the reader.
    explicit CLineReader(std::string_view whole) : text(whole) {}

    char* next(char* buffer, int size) {
        // To inih a null pointer is the end of the input, so a refusal ends the parse as if the
        // text had run out.
        if (text.empty() || refusal) {
            return nullptr;
        }
        const std::size_t end = text.find('\n');
        const std::size_t length = end == std::string_view::npos ? text.size() : end + 1;
        const std::string_view line = text.substr(0, length);
        text.remove_prefix(length);
        ++lineNumber;
        // Room for a carriage return, the line end and the NUL, as inih asks.
        if (line.size() + 1 > static_cast<std::size_t>(size)) {
            refusal = RouteFileRefusal{lineNumber, "la linea es demasiado larga"};
            return nullptr;
        }
        // inih works on C strings, and a NUL inside the line would hide the rest of it.
        if (line.find('\0') != std::string_view::npos) {
            refusal = RouteFileRefusal{lineNumber, "la linea tiene un caracter nulo"};
            return nullptr;
        }
        // inih passes over a byte order mark before the first line.
        const std::size_t mark = lineNumber == 1 && line.starts_with("\xEF\xBB\xBF") ? 3 : 0;
        // Leading blanks are passed over, so an indented header is noted too.
        const std::size_t first = line.find_first_not_of(" \t", mark);
        if (first != std::string_view::npos && line[first] == '[') {
            headerLines.push_back(lineNumber);
        }
        line.copy(buffer, line.size());
        // copy writes no NUL of its own.
        buffer[line.size()] = '\0';
        return buffer;
    }

    int line() const { return lineNumber; }
    const std::vector<int>& headers() const { return headerLines; }
    std::optional<RouteFileRefusal> refusal;

private:
    std::string_view text;
    int lineNumber = 0;
    std::vector<int> headerLines;
};

// What both inih callbacks work on. headersTaken is how many of the reader's headers are accounted
// for by the sections opened so far.
struct Reading {
    CLineReader reader;
    std::vector<Section> sections;
    std::size_t headersTaken = 0;
};

// Has the shape of fgets, as inih wants; stream is the Reading that readWithInih hands over.
char* readLine(char* buffer, int size, void* stream) {
    return static_cast<Reading*>(stream)->reader.next(buffer, size);
}

// A section's first key opens its route: every header passed since the last route's had no key.
bool openSection(Reading& reading, std::string_view name) {
    CLineReader& reader = reading.reader;
    const std::vector<int>& headers = reader.headers();
    // One new header is expected, this section's own. With one taken and three passed, 1 + 1 < 3,
    // so the header at index 1 had no key and is the one named.
    if (reading.headersTaken + 1 < headers.size()) {
        reader.refusal =
            RouteFileRefusal{headers[reading.headersTaken], "la seccion no tiene claves"};
        return false;
    }
    // A repeated section is reported at its header and not at the key that revealed it.
    const int line = headers.empty() ? reader.line() : headers.back();
    reading.headersTaken = headers.size();
    // takeSetting comes here only when the name differs from the last section's, so a match is a
    // section taken up again after another one.
    const bool seen = std::any_of(reading.sections.begin(), reading.sections.end(),
                                  [name](const Section& section) { return section.busId == name; });
    if (seen) {
        reader.refusal = RouteFileRefusal{line, "la seccion [" + std::string(name) + "] se repite"};
        return false;
    }
    reading.sections.push_back({std::string(name), line, {}});
    return true;
}

int takeSetting(void* user, const char* section, const char* name, const char* value) {
    Reading& reading = *static_cast<Reading*>(user);
    CLineReader& reader = reading.reader;
    // inih gives an empty section name for keys that stand before the first header.
    if (*section == '\0') {
        reader.refusal =
            RouteFileRefusal{reader.line(), "clave fuera de una seccion: falta [camion] antes"};
        // Zero tells inih that the line failed, and it stops there. The refusal is set first so
        // that readWithInih keeps this reason instead of its general one.
        return 0;
    }
    if ((reading.sections.empty() || reading.sections.back().busId != section) &&
        !openSection(reading, section)) {
        return 0;
    }
    if (!isKnownKey(name)) {
        reader.refusal = RouteFileRefusal{reader.line(), "clave desconocida: " + std::string(name)};
        return 0;
    }
    // try_emplace leaves the first value in place and answers false for a key already there, so a
    // repeated key is refused rather than overwritten.
    if (!reading.sections.back().settings.try_emplace(name, Setting{value, reader.line()}).second) {
        reader.refusal =
            RouteFileRefusal{reader.line(), "la clave " + std::string(name) + " se repite"};
        return 0;
    }
    return 1;
}

std::optional<int> wholeNumber(std::string_view text) {
    int value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    // from_chars stops at the first character it cannot use, so "12a" leaves stop short of the
    // end. It would take a minus sign, which is refused apart, and a number too large for an int
    // comes back as an error.
    if (text.empty() || text.front() == '-' || error != std::errc() || stop != end) {
        return std::nullopt;
    }
    return value;
}

bool isBusIdLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_';
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// "07:00": hours 00 to 23, minutes 00 to 59.
bool isTimeOfDay(std::string_view text) {
    if (text.size() != 5 || text[2] != ':' || !isDigit(text[0]) || !isDigit(text[1]) ||
        !isDigit(text[3]) || !isDigit(text[4])) {
        return false;
    }
    // The hour needs both digits, as 23 passes and 24 does not. For the minutes the tens digit is
    // enough, since any units digit is valid after it.
    return (text[0] - '0') * 10 + (text[1] - '0') < 24 && text[3] < '6';
}

// A text for the screens, in the desk's Windows-1252, that fits its field and drives nothing.
std::optional<std::string> screenText(const Setting& setting, std::size_t longest,
                                      std::optional<RouteFileRefusal>& refusal, const char* what) {
    const std::optional<std::string> converted = encoding::cp1252FromUtf8(setting.value);
    const auto isControl = [](char c) {
        // Where char is signed, bytes from 0x80 up are negative and would all count as control
        // characters, accented letters among them.
        const auto byte = static_cast<unsigned char>(c);
        return byte < 0x20 || byte == 0x7F;
    };
    if (!converted || std::any_of(converted->begin(), converted->end(), isControl)) {
        refusal = RouteFileRefusal{setting.line, std::string(what) +
                                                     ": tiene un caracter que la pantalla no "
                                                     "muestra (escribalo en UTF-8)"};
        return std::nullopt;
    }
    // Measured after the conversion, when each character is one byte: an accented letter that
    // takes two bytes in UTF-8 counts as one here.
    if (converted->empty() || converted->size() > longest) {
        refusal = RouteFileRefusal{setting.line, std::string(what) + ": debe tener de 1 a " +
                                                     std::to_string(longest) +
                                                     " caracteres para caber en la pantalla"};
        return std::nullopt;
    }
    return converted;
}

// The route of a section whose keys were all read.
std::optional<Route> routeOf(const Section& section, std::optional<RouteFileRefusal>& refusal) {
    // The identifier goes into a file name, so slashes, dots and spaces are refused. all_of is
    // true of an empty text, hence the separate test.
    if (section.busId.empty() || section.busId.size() > longestBusId ||
        !std::all_of(section.busId.begin(), section.busId.end(), isBusIdLetter)) {
        refusal =
            RouteFileRefusal{section.line, "el camion [" + section.busId +
                                               "] debe tener de 1 a 19 letras, cifras, - o _"};
        return std::nullopt;
    }
    // With several keys missing, the one named is the first in the order of requiredKeys.
    for (const char* key : requiredKeys) {
        if (!section.settings.contains(key)) {
            refusal = RouteFileRefusal{section.line, "falta la clave " + std::string(key) +
                                                         " en [" + section.busId + "]"};
            return std::nullopt;
        }
    }
    // Dereferences without a check, which holds only for keys in requiredKeys, as the loop above
    // has found them all. An optional key such as menu must be looked up on its own.
    const auto setting = [&section](const char* key) -> const Setting& {
        return section.settings.find(key)->second;
    };
    Route route{section.busId, {}, {}, 0, {}, {}, {}};

    const std::optional<std::string> destination =
        screenText(setting("destino"), longestDestination, refusal, "destino");
    if (!destination) {
        return std::nullopt;
    }
    route.destination = *destination;
    // Without a menu key the destination serves as the label. It has already been checked, and its
    // limit of 19 characters is below the label's 23.
    const auto menu = section.settings.find("menu");
    const std::optional<std::string> menuLabel =
        menu == section.settings.end()
            ? destination
            : screenText(menu->second, longestMenuLabel, refusal, "menu");
    if (!menuLabel) {
        return std::nullopt;
    }
    route.menuLabel = *menuLabel;

    if (!isTimeOfDay(setting("salida").value)) {
        refusal = RouteFileRefusal{setting("salida").line,
                                   "salida: no es una hora HH:MM de 00:00 a 23:59"};
        return std::nullopt;
    }
    route.departure = setting("salida").value;

    const std::optional<CMoney> fare = CMoney::fromText(setting("tarifa").value);
    if (!fare || fare->cents() <= 0 || fare->cents() >= fareLimitCents) {
        refusal = RouteFileRefusal{setting("tarifa").line,
                                   "tarifa: no es un importe mayor que 0 y menor que 100000, "
                                   "con dos decimales a lo mas (127.50)"};
        return std::nullopt;
    }
    route.price = *fare;

    const std::optional<int> seats = wholeNumber(setting("asientos").value);
    if (!seats || *seats < 1 || *seats > mostSeats) {
        refusal = RouteFileRefusal{setting("asientos").line,
                                   "asientos: no es un numero de 1 a 20 (el mapa de asientos "
                                   "cabe en 80x24)"};
        return std::nullopt;
    }
    // Must be set before the quotas are read, since it is their upper limit.
    route.capacity = *seats;

    // Pairs each key with the field it fills, so that one loop checks and stores all four.
    const std::pair<const char*, int bus::Quotas::*> quotaKeys[] = {
        {"estudiantes", &bus::Quotas::quotaStudents},
        {"ninos", &bus::Quotas::quotaChildren},
        {"insen", &bus::Quotas::quotaInsen},
        {"maestros", &bus::Quotas::quotaTeachers},
    };
    for (const auto& [key, quota] : quotaKeys) {
        const std::optional<int> allowed = wholeNumber(setting(key).value);
        // wholeNumber has already refused negatives. Each quota is held to the capacity alone and
        // not to their sum: with 20 seats, two quotas of 15 both pass.
        if (!allowed || *allowed > route.capacity) {
            refusal = RouteFileRefusal{setting(key).line,
                                       std::string(key) + ": no es un cupo de 0 a los " +
                                           std::to_string(route.capacity) + " asientos"};
            return std::nullopt;
        }
        route.quotas.*quota = *allowed;
    }
    return route;
}

// No two buses may share a file: the file keeps the first fifteen letters of the bus's name.
std::optional<RouteFileRefusal> sharedFileName(const std::vector<Section>& sections) {
    std::set<std::string> names;
    for (const Section& section : sections) {
        // "mexico-acapulco-1" and "mexico-acapulco-2" both come down to "mexico-acapulco", so the
        // second is refused. The whole identifiers differing is not enough.
        const std::string fileName = section.busId.substr(0, fileNameLetters);
        if (!names.insert(fileName).second) {
            return RouteFileRefusal{section.line,
                                    "el archivo " + fileName + ".txt de [" + section.busId +
                                        "] ya es de otro camion: los nombres deben diferir en "
                                        "sus primeros 15 caracteres"};
        }
    }
    return std::nullopt;
}

void readWithInih(Reading& reading) {
    // Each line stands alone: an indented line is not the key before it going on.
    ini_allow_multiline = false;
    // A key without a value is then an error. Allowed, it would reach takeSetting as a null
    // pointer, from which Setting's string cannot be built.
    ini_allow_no_value = false;
    ini_stop_on_first_error = true;
    ini_allow_realloc = false;
    const int failedLine = ini_parse_stream(readLine, &reading, takeSetting, &reading);
    // A zero from takeSetting also comes back as a failed line, so this general wording is used
    // only when no exact reason was recorded.
    if (!reading.reader.refusal && failedLine > 0) {
        reading.reader.refusal =
            RouteFileRefusal{failedLine, "linea ilegible: se espera [camion], clave = valor o un "
                                         "comentario (# o ;)"};
    }
    const std::vector<int>& headers = reading.reader.headers();
    // openSection notices an empty section only when a later one opens. Headers after the last key
    // have none to reveal them, so they are looked for once the text ends.
    if (!reading.reader.refusal && reading.headersTaken < headers.size()) {
        reading.reader.refusal =
            RouteFileRefusal{headers[reading.headersTaken], "la seccion no tiene claves"};
    }
}

} // namespace

std::variant<std::vector<Route>, RouteFileRefusal> routesOfText(std::string_view text) {
    Reading reading{CLineReader(text), {}, 0};
    readWithInih(reading);
    // A reference and not a copy: routeOf writes its reason through it, and the loop below reads
    // it back.
    std::optional<RouteFileRefusal>& refusal = reading.reader.refusal;
    if (refusal) {
        return *refusal;
    }
    if (reading.sections.size() > mostRoutes) {
        // Index 8 is the ninth section, the first one too many, and its header is the line
        // reported.
        return RouteFileRefusal{reading.sections[mostRoutes].line,
                                "mas de 8 rutas: el menu principal tiene una tecla por ruta y "
                                "la que sigue sale"};
    }
    std::vector<Route> table;
    for (const Section& section : reading.sections) {
        std::optional<Route> route = routeOf(section, refusal);
        if (!route) {
            // routeOf sets the refusal on every path that gives no route, so there is one to
            // dereference.
            return *refusal;
        }
        table.push_back(std::move(*route));
    }
    // Compares the sections' own identifiers, which are still whole because routeOf copies them
    // into the routes.
    if (std::optional<RouteFileRefusal> shared = sharedFileName(reading.sections)) {
        return *shared;
    }
    // Empty when the text had no section at all, which is not a refusal; the caller decides what
    // to serve then.
    return table;
}

} // namespace store
