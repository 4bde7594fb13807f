/*
 * Words the desk's messages about bus files and its lock. The report functions print a line and
 * flush it, while the other two return text without a line end.
 */
#include "desk_messages.h"

#include "bus/bus.h"

#include <iostream>

void reportSaveFailure(const CBus& bus) {
    std::cout << "Error al guardar el archivo: " << bus.getFileName() << std::endl;
}

void reportDamagedFile(const CBus& bus, const std::string& copyName) {
    if (copyName.empty()) {
        // The literal is split after the hex escape, which would otherwise take the following a
        // and d as further digits.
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
}

std::string deskAlreadyOpenMessage(long holderPid) {
    std::string message = "Ya hay una taquilla abierta en esta carpeta";
    // Zero stands for an unknown holder, so no number is shown.
    if (holderPid > 0) {
        message += " (proceso " + std::to_string(holderPid) + ")";
    }
    return message;
}

std::string lockUnavailableMessage() {
    return "No se puede abrir taquilla.lock en esta carpeta; la taquilla no puede guardar aqui";
}
