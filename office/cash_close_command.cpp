/*
 * Turns the words after `--corte` into a request and answers it with a printed close.
 * closeRequestOf settles the day and the format, or hands back the word it stops at.
 * printCashClose has the store feed that day's records into a counter, takes the close from it and
 * passes it to the text or the CSV printer. Figures go to out and messages to err, so a redirected
 * CSV holds no warnings.
 */
#include "office/cash_close_command.h"

#include "cash_close_report.h"
#include "office/cash_close.h"
#include "store/file_problem.h"
#include "store/local_time.h"
#include "store/station_store.h"

#include <chrono>
#include <optional>
#include <ostream>

namespace office {

using store::CStationStore;
using store::FileProblem;
using store::localDateToday;
using store::reasonText;

namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

int numberAt(const std::string& text, std::size_t from, std::size_t length) {
    return std::stoi(text.substr(from, length));
}

// "AAAA-MM-DD" naming a day the calendar has.
bool isDate(const std::string& text) {
    // The length comes first, as text[4], text[7] and the positions below need all ten characters.
    if (text.size() != 10 || text[4] != '-' || text[7] != '-') {
        return false;
    }
    // std::stoi throws where it finds no number and takes a sign or a leading blank, so digits are
    // made sure of before numberAt runs.
    for (const std::size_t at : {0, 1, 2, 3, 5, 6, 8, 9}) {
        if (!isDigit(text[at])) {
            return false;
        }
    }
    const std::chrono::year_month_day date{std::chrono::year{numberAt(text, 0, 4)},
                                           std::chrono::month(numberAt(text, 5, 2)),
                                           std::chrono::day(numberAt(text, 8, 2))};
    // Refuses a day that only looks right: 2023-02-29 fails here, 2024-02-29 passes.
    return date.ok();
}

} // namespace

std::variant<CloseRequest, CloseRefusal> closeRequestOf(int count, const char* const* words) {
    CloseRequest request;
    bool dated = false;
    for (int index = 0; index < count; ++index) {
        const std::string word = words[index];
        if (word == "--csv" && !request.csv) {
            request.csv = true;
        } else if (!dated && !word.starts_with('-')) {
            if (!isDate(word)) {
                // The refusal keeps the caller's pointer, since word is gone once this returns.
                return CloseRefusal{words[index], true};
            }
            request.day = word;
            dated = true;
        } else {
            // A second "--csv", a second date and an unknown word with a dash all end here, none
            // of them as a bad date.
            return CloseRefusal{words[index], false};
        }
    }
    if (!dated) {
        request.day = localDateToday();
    }
    return request;
}

bool printCashClose(CStationStore& store, const CloseRequest& request, std::ostream& out,
                    std::ostream& err) {
    CCashCloseCounter counter(request.day);
    // A failed read returns before anything is written on out.
    if (const FileProblem problem = store.readRecordsOfDay(request.day, counter)) {
        err << "taquilla: no se pudo leer " << problem.about << ": " << reasonText(problem)
            << std::endl;
        return false;
    }
    const CashClose close = counter.close();
    for (std::size_t index = 0; index < close.journals.size(); ++index) {
        const int skipped = close.skippedByJournal[index];
        if (skipped == 1) {
            err << "taquilla: " << close.journals[index] << ": se omitio 1 linea ilegible\n";
        } else if (skipped > 1) {
            err << "taquilla: " << close.journals[index] << ": se omitieron " << skipped
                << " lineas ilegibles\n";
        }
    }
    if (request.csv) {
        printCloseCsv(out, close, request.day);
    } else {
        printCloseText(out, close, request.day);
    }
    return true;
}

} // namespace office
