/*
 * Turns what the store reports about a bus or a failed save into Spanish lines on standard output.
 * A damaged bus gets the fate of its copy and then its unreadable seats, while other news gets one
 * line that depends on the kind of problem. Nothing here changes a bus or waits for a key; the
 * caller does the pausing.
 */
#include "bus_news.h"

#include "bus/bus.h"
#include "desk/screen_texts.h"

#include <iostream>

namespace desk {

using store::BusNews;
using store::FileProblem;
using store::reasonText;

namespace {

std::string inParentheses(const FileProblem& problem) {
    return " (" + reasonText(problem) + ")";
}

void reportHeldSeats(const bus::CBus& bus) {
    // Without held seats the heading is left out too. With seats 4 and 9 held the line ends in "4,
    // 9", as the separator is empty until the first number is out.
    if (bus.heldSeats() == 0) {
        return;
    }
    std::cout << "Asientos ilegibles (apartados): ";
    const char* separator = "";
    for (int index = 0; index < bus.getCapacity(); ++index) {
        const bus::Seat& seat = bus.getSeat(index);
        if (seat.occupied == bus::heldSeatMark) {
            std::cout << separator << seat.number;
            separator = ", ";
        }
    }
    std::cout << std::endl;
}

void reportDamaged(const std::string& place, const bus::CBus& bus, const std::string& copyName) {
    // An empty name means that no copy could be made, and the clerk is then told that the file
    // will not be saved over.
    if (copyName.empty()) {
        // The literal is split after \xF1 because a hex escape takes in every hex digit that
        // follows, and the a and d of "ado" would join it.
        std::cout << "El archivo " << place
                  << " esta da\xF1"
                     "ado y no se pudo copiar; no se guardara sobre el"
                  << std::endl;
    } else {
        std::cout << "El archivo " << place
                  << " esta da\xF1"
                     "ado; se guardo una copia en "
                  << copyName << std::endl;
    }
    reportHeldSeats(bus);
}

void reportUnusable(const std::string& place, const FileProblem& problem) {
    if (problem.kind == FileProblem::notRegularFile) {
        std::cout << "El archivo " << place
                  << " no es un archivo normal; no se leera ni se guardara sobre el" << std::endl;
    } else {
        std::cout << "El archivo " << place << " no se puede leer" << inParentheses(problem)
                  << "; no se guardara sobre el" << std::endl;
    }
}

} // namespace

void reportSaveFailure(const FileProblem& problem) {
    const bool inBase =
        problem.kind == FileProblem::baseUnreachable || problem.kind == FileProblem::baseRefused;
    std::cout << (inBase ? texts::baseFailure : texts::saveFailure) << problem.about
              << inParentheses(problem) << std::endl;
}

void reportBusNews(const std::string& place, const bus::CBus& bus, const BusNews& news) {
    if (news.kind == BusNews::damaged) {
        reportDamaged(place, bus, news.copyName);
    } else {
        reportUnusable(place, news.problem);
    }
}

void reportBusTakesNoChange(const std::string& place) {
    std::cout << "El archivo " << place
              << " no se puede guardar; no se vende ni se cancela en este camion" << std::endl;
}

} // namespace desk
