/*
 * Opens a shared library at run time and looks up its calls, remembering the first name that
 * fails. Do every find before asking foundAll.
 */
#include "store/library_calls.h"

#include <dlfcn.h>

namespace store {

CLibraryCalls::CLibraryCalls(const char* name)
    : soname(name), library(dlopen(name, RTLD_NOW | RTLD_LOCAL)) {
    if (library == nullptr) {
        const char* why = dlerror();
        openingError = why != nullptr ? why : "";
        // The loader's own reason starts with the name already, when it could not find the file.
        if (const std::string named = soname + ": "; openingError.starts_with(named)) {
            openingError.erase(0, named.size());
        }
    }
}

CLibraryCalls::~CLibraryCalls() {
    // A library found whole is left open, so its call pointers outlive this object. With a call
    // missing, the pointers already handed out dangle once the library is closed here.
    if (library != nullptr && missing != nullptr) {
        dlclose(library);
    }
}

void* CLibraryCalls::symbolOf(const char* name) {
    void* symbol = library != nullptr && missing == nullptr ? dlsym(library, name) : nullptr;
    if (library != nullptr && missing == nullptr && symbol == nullptr) {
        missing = name;
    }
    return symbol;
}

std::string CLibraryCalls::failure() const {
    if (foundAll()) {
        return {};
    }
    return "no se pudo cargar " + soname + ": " +
           (library == nullptr ? openingError : std::string("no tiene ") + missing);
}

} // namespace store
