/*
 * Puts the desk's file and lock messages into words, with the reason for a failure in parentheses
 * where the sentence does not already give it. The report functions write to standard output and
 * flush, whereas the message functions return text without a line end. Reasons pass through
 * inParentheses, so they look the same in each message that has one.
 */
#include "folder_messages.h"

#include "app/screen_texts.h"
#include "bus/bus.h"

#include <cerrno>
#include <iostream>

namespace app {

namespace {

std::string inParentheses(const FileProblem& problem) {
    return " (" + reasonText(problem) + ")";
}

void reportHeldSeats(const bus::CBus& bus) {
    // Without this the heading would be printed with no seats after it.
    if (bus.heldSeats() == 0) {
        return;
    }
    std::cout << "Asientos ilegibles (apartados): ";
    // Empty only before the first seat, so seats 4 and 9 print as "4, 9".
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

} // namespace

void reportSaveFailure(const bus::CBus& bus, const FileProblem& problem) {
    reportSaveFailure(bus.getFileName(), problem);
}

void reportSaveFailure(const std::string& fileName, const FileProblem& problem) {
    std::cout << texts::saveFailure << fileName << inParentheses(problem) << std::endl;
}

void reportDamagedFile(const bus::CBus& bus, const std::string& copyName) {
    if (copyName.empty()) {
        std::cout << "El archivo " << bus.getFileName()
                  << " esta da\xF1"
                     "ado y no se pudo copiar; no se guardara sobre el"
                  << std::endl;
    } else {
        std::cout << "El archivo " << bus.getFileName()
                  << " esta da\xF1"
                     "ado; se guardo una copia en "
                  << copyName << std::endl;
    }
    // Runs whether or not a copy was made, since the clerk needs the held seats either way.
    reportHeldSeats(bus);
}

void reportUnusableFile(const bus::CBus& bus, const FileProblem& problem) {
    // This kind carries no errno, so the sentence itself states the cause.
    if (problem.kind == FileProblem::notRegularFile) {
        std::cout << "El archivo " << bus.getFileName()
                  << " no es un archivo normal; no se leera ni se guardara sobre el" << std::endl;
    } else {
        std::cout << "El archivo " << bus.getFileName() << " no se puede leer"
                  << inParentheses(problem) << "; no se guardara sobre el" << std::endl;
    }
}

void reportBusTakesNoChange(const bus::CBus& bus) {
    std::cout << "El archivo " << bus.getFileName()
              << " no se puede guardar; no se vende ni se cancela en este camion" << std::endl;
}

std::string lockUnavailableMessage(const FileProblem& problem) {
    return "No se puede abrir taquilla.lock en esta carpeta" + inParentheses(problem) +
           "; la taquilla no puede guardar aqui";
}

std::string lockNotRegularMessage() {
    return "taquilla.lock no es un archivo normal; la taquilla no se abre en esta carpeta";
}

std::string lockFailedMessage(const FileProblem& problem) {
    return "No se puede bloquear taquilla.lock" + inParentheses(problem) +
           "; la taquilla no se abre en esta carpeta";
}

std::string folderLockFailedMessage(const FileProblem& problem) {
    // The error number has a meaning only for systemError, so the kind is tested too. EWOULDBLOCK
    // is what CFolderHold leaves when the folder stayed locked through its whole wait; trying
    // again may help there, so the text says that instead of giving a system reason.
    if (problem.kind == FileProblem::systemError && problem.error == EWOULDBLOCK) {
        return "taquilla: otra taquilla ocupa esta carpeta; intente de nuevo";
    }
    return "No se puede bloquear esta carpeta" + inParentheses(problem) +
           "; la taquilla no se abre en esta carpeta";
}

} // namespace app
