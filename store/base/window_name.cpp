/*
 * Builds the names a desk goes by from its effective user, terminal and machine, with a substitute
 * for each that cannot be found.
 */
#include "window_name.h"

#include <climits>
#include <pwd.h>
#include <unistd.h>

namespace store {

namespace {

std::string loginName() {
    const passwd* user = getpwuid(geteuid());
    // A user without a password entry is shown by number, as "1000".
    return user != nullptr ? user->pw_name : std::to_string(geteuid());
}

std::string terminalName() {
    // Null when standard input is no terminal, as under a pipe.
    const char* terminal = ttyname(STDIN_FILENO);
    std::string shown = terminal != nullptr ? terminal : "-";
    if (shown.starts_with("/dev/")) {
        shown.erase(0, 5);
    }
    return shown;
}

std::string hostName() {
    // The byte held back keeps a final zero even if the name is cut.
    char name[HOST_NAME_MAX + 1] = {};
    return gethostname(name, sizeof name - 1) == 0 ? name : "-";
}

} // namespace

std::string windowOfDesk() {
    return loginName() + '@' + terminalName();
}

std::string applicationNameOfDesk() {
    return "taquilla " + loginName() + '@' + hostName() + ' ' + terminalName();
}

} // namespace store
