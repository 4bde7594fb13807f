#pragma once

#include <string>

class CBus;

// The desk's own messages about its files, beyond what the bus screens say.

// "Error al guardar el archivo: " and the file name, with a line end.
void reportSaveFailure(const CBus& bus);

// One line naming a damaged bus file and the copy kept of it (empty when no copy could be made).
void reportDamagedFile(const CBus& bus, const std::string& copyName);

// One line saying another desk holds this folder.
std::string deskAlreadyOpenMessage(long holderPid);
// One line saying the folder's lock file cannot be opened.
std::string lockUnavailableMessage();
