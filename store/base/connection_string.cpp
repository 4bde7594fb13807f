#include "libpq_calls.h"
#include "store/base_setup.h"

#include <cstring>
#include <libpq-fe.h>

namespace store {

bool connectionStringHasPassword(const std::string& conninfo) {
    // Without libpq no connection is made, and the run fails on that alone.
    if (!libpqLoaded()) {
        return false;
    }
    char* complaint = nullptr;
    PQconninfoOption* options = libpq().PQconninfoParse(conninfo.c_str(), &complaint);
    libpq().PQfreemem(complaint);
    bool found = false;
    for (const PQconninfoOption* option = options; option != nullptr && option->keyword != nullptr;
         ++option) {
        found = found || (std::strcmp(option->keyword, "password") == 0 && option->val != nullptr &&
                          *option->val != '\0');
    }
    libpq().PQconninfoFree(options);
    return found;
}

} // namespace store
