#pragma once

#include <functional>

namespace store {
class CStationStore;
} // namespace store

namespace desk {

// What every screen tells of the store besides its own text.

// The screen, and on its last row why nothing can be sold or cancelled now, if so.
void drawWithOutage(store::CStationStore& store, const std::function<void()>& draw);
// What became of a change whose answer was lost, each on a screen of its own, a key to go on.
// Answers whether there was any.
[[nodiscard]] bool showNotices(store::CStationStore& store);

} // namespace desk
