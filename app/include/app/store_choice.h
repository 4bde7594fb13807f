#pragma once

#include "store/station_store.h"

#include <memory>
#include <optional>
#include <string>

namespace app {

// Where the station's buses live: the base a connection string names, or the folder.
struct StoreChoice {
    std::optional<std::string> base;
};

// --base's connection string when given, else TAQUILLA_BASE's when set and not empty.
StoreChoice storeChoiceOf(const char* baseOption);

// The one place the store is chosen, for the desk and the office alike.
std::unique_ptr<store::CStationStore> openChosenStore(const StoreChoice& choice);

} // namespace app
