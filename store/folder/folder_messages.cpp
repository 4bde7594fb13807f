/*
 * Builds the Spanish lines that tell why the desk cannot open here, as strings without a line
 * break, which CFolderStore::openDesk appends itself.
 */
#include "folder_messages.h"

#include <cerrno>

namespace store {

namespace {

std::string inParentheses(const FileProblem& problem) {
    return " (" + reasonText(problem) + ")";
}

} // namespace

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
    // CFolderHold leaves EWOULDBLOCK both when its patience runs out and when an end is asked for
    // during the wait, so either one gives this line.
    if (problem.kind == FileProblem::systemError && problem.error == EWOULDBLOCK) {
        return "taquilla: otra taquilla ocupa esta carpeta; intente de nuevo";
    }
    return "No se puede bloquear esta carpeta" + inParentheses(problem) +
           "; la taquilla no se abre en esta carpeta";
}

// CFolderStore::startUp refuses with this only when seats are taken and the file holds more than
// the route: 44 stored against 40 refuses, 40 against 44 goes on to load.
std::string capacityChangedMessage(const std::string& busId, const std::string& fileName,
                                   int storedSeats, int routeSeats) {
    return "taquilla: el camion " + busId + " tiene ventas en " + fileName + " para " +
           std::to_string(storedSeats) + " asientos y su ruta tiene " + std::to_string(routeSeats) +
           "; cambie los asientos despues de --nuevo-dia";
}

} // namespace store
