#pragma once

#include <string>

namespace store {

// The clerk's login and terminal, "ana@pts/3", as the movements name the window.
std::string windowOfDesk();

// What the server shows of this program's connection: the window with the machine,
// "taquilla ana@caja2 pts/3".
std::string applicationNameOfDesk();

} // namespace store
