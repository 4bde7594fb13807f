/*
 * Turns a FileProblem into the Spanish text shown to the clerk. Its kind is judged first, and only
 * a system error goes on to its errno, where the codes without wording of their own fall back to
 * the C library's description.
 */
#include "store/file_problem.h"

#include "encoding/printable.h"

#include <cerrno>
#include <cstring>

namespace store {

namespace {

// The C library's text, kept to printable ASCII: it goes through the desk's Windows-1252 screen.
std::string libraryText(int errorNumber) {
    // Unlike strerror, this gives untranslated text, and null for a number it does not know.
    const char* description = strerrordesc_np(errorNumber);
    if (description == nullptr) {
        return "error " + std::to_string(errorNumber);
    }
    return encoding::printableAscii(description);
}

} // namespace

// The problem is taken by value, so the caller's own keeps its name.
FileProblem concerning(FileProblem problem, std::string name) {
    problem.about = std::move(name);
    return problem;
}

std::string describedProblem(const FileProblem& problem) {
    // A problem about "bus7" with EACCES reads "bus7 (no hay permiso)".
    return encoding::printableAscii(problem.about) + " (" + reasonText(problem) + ")";
}

std::string reasonText(const FileProblem& problem) {
    switch (problem.kind) {
    case FileProblem::none:
        return {};
    case FileProblem::notRegularFile:
        return "no es un archivo normal";
    case FileProblem::damagedNotCopied:
        // The byte is the n with tilde in Windows-1252. The literal is split because the "a" after
        // it is a hexadecimal digit and would be read as part of the escape.
        return "no se pudo guardar una copia del archivo da\xF1"
               "ado";
    case FileProblem::baseUnreachable:
        return "sin conexion con la base de datos";
    case FileProblem::baseRefused:
        return "la base de datos no lo acepto: " + encoding::printableAscii(problem.reason);
    case FileProblem::systemError:
        // Leaves for the errno switch below; the other kinds have returned.
        break;
    }
    switch (problem.error) {
    case ENOSPC:
        return "no queda espacio en el disco";
    case EACCES:
    case EPERM:
        return "no hay permiso";
    case EROFS:
        return "el disco es de solo lectura";
    case EDQUOT:
        return "se excedio la cuota del disco";
    case EIO:
        return "error de entrada/salida";
    case EMFILE:
    case ENFILE:
        return "hay demasiados archivos abiertos";
    case ENOMEM:
        return "no queda memoria";
    case EWOULDBLOCK:
        // What a lock held past the desk's patience answers.
        return "otra taquilla ocupa la carpeta";
    default:
        return libraryText(problem.error);
    }
}

} // namespace store
