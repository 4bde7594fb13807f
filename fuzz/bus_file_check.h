#pragma once

#include <string>
#include <string_view>

// What must hold whatever bytes a bus file holds: the load never overruns anything, leaves every
// name within 19 characters and every field set from the file or freed, and saving what it left
// gives a file that loads whole into the same bus, byte for byte. Answers an empty text when all
// holds, else what broke.
std::string checkBusFile(std::string_view bytes);
