#pragma once

#include "file_descriptor.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace store {

// What a desk hears of the folder while it shows a bus: the bus's file replaced, removed, written
// in place, or made where there was none. The file itself is watched, so a commit on another bus
// wakes the desk not at all; only while it has no watch of its own (missing, or the user's
// watches used up) does the folder tell of it by name. A folder that cannot be watched (the
// user's inotify instances used up, a file system without inotify) is looked at on a timer
// instead.
class CFolderWatch {
public:
    CFolderWatch();
    CFolderWatch(const CFolderWatch&) = delete;
    CFolderWatch& operator=(const CFolderWatch&) = delete;

    // Readable when something came that takeChanges must read, or every 200 ms without a watch;
    // -1 when neither can be had.
    int descriptor() const { return events.get(); }
    // Reads all that came, answering whether the file of that name may have changed since the
    // last call; from then on it is the file followed. A file not followed before, or a queue that
    // overflowed, may have.
    [[nodiscard]] bool takeChanges(std::string_view fileName);

private:
    // Watches the file followed as it is now, in place of the one it may have replaced.
    void followFile();
    void askFolderFor(std::uint32_t mask);
    // Reads all that came, answering whether any of it may have changed the file followed.
    bool takeEventsConcerningFollowed();
    bool concernsFollowed(const char* read, std::size_t length) const;

    CFileDescriptor events;
    bool isTimer = false;
    int folderWatch = -1;
    std::uint32_t folderMask = 0;
    int fileWatch = -1;
    std::string followed;
};

} // namespace store
