#include "store/base_setup.h"

#include <cstring>
#include <libpq-fe.h>

namespace store {

bool connectionStringHasPassword(const std::string& conninfo) {
    char* complaint = nullptr;
    PQconninfoOption* options = PQconninfoParse(conninfo.c_str(), &complaint);
    PQfreemem(complaint);
    bool found = false;
    for (const PQconninfoOption* option = options; option != nullptr && option->keyword != nullptr;
         ++option) {
        found = found || (std::strcmp(option->keyword, "password") == 0 && option->val != nullptr &&
                          *option->val != '\0');
    }
    PQconninfoFree(options);
    return found;
}

} // namespace store
