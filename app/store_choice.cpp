/*
 * Picks the station store to open: a base named by the option wins, then a non-empty
 * TAQUILLA_BASE, and with neither the folder store is used.
 */
#include "app/store_choice.h"

#include <cstdlib>

namespace app {

StoreChoice storeChoiceOf(const char* baseOption) {
    if (baseOption != nullptr) {
        return {baseOption};
    }
    const char* variable = std::getenv("TAQUILLA_BASE");
    if (variable != nullptr && *variable != '\0') {
        return {variable};
    }
    return {};
}

std::unique_ptr<store::CStationStore> openChosenStore(const StoreChoice& choice) {
    return choice.base ? store::openBaseStore(*choice.base) : store::openFolderStore();
}

} // namespace app
