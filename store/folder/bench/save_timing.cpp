/*
 * Times repeated saves of one bus through one storage object, with a steady clock so that a change
 * of the system's time cannot distort a figure.
 */
#include "save_timing.h"

#include "folder_lock.h"
#include "storage.h"

#include <chrono>

namespace store {

std::vector<double> timeBusFileSaves(const bus::CBus& bus, int runs) {
    using std::chrono::steady_clock;
    CFolderLock folderLock;
    CBusStorage storage(folderLock);
    std::vector<double> times;
    for (int run = 0; run < runs; ++run) {
        const auto started = steady_clock::now();
        // One failed save discards the times already taken, so a partial run is never handed.
        if (storage.save(bus)) {
            return {};
        }
        times.push_back(
            std::chrono::duration<double, std::milli>(steady_clock::now() - started).count());
    }
    return times;
}

} // namespace store
