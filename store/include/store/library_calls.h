#pragma once

#include <bit>
#include <string>
#include <type_traits>

namespace store {

// A library opened by its soname alone, for a run that needs it, and the calls looked up in it.
// Found whole, it stays open for the run; otherwise it is closed again and failure() says why,
// as "no se pudo cargar SONAME: ...".
class CLibraryCalls {
public:
    explicit CLibraryCalls(const char* soname);
    ~CLibraryCalls();
    CLibraryCalls(const CLibraryCalls&) = delete;
    CLibraryCalls& operator=(const CLibraryCalls&) = delete;

    // Puts the library's call of that name in call, whose type its header gives; after a call is
    // missing, it looks for no other.
    template <typename Call> void find(const char* name, Call& call) {
        call = std::bit_cast<Call>(symbolOf(name));
    }
    [[nodiscard]] bool foundAll() const { return library != nullptr && missing == nullptr; }
    [[nodiscard]] std::string failure() const;

private:
    void* symbolOf(const char* name);

    std::string soname;
    void* library;
    std::string openingError;
    const char* missing = nullptr;
};

} // namespace store
