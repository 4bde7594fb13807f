#include "folder_watch.h"

#include <cstring>
#include <sys/inotify.h>
#include <sys/timerfd.h>

namespace store {

namespace {

// The file followed, by its inode: written in place, its links counted again (a rename over it,
// an unlink), moved away, gone. Nothing another bus's commit does touches it. Not IN_MODIFY: a
// hand's truncating open would wake the desk for a file not written yet, and a close is where the
// write is whole.
constexpr std::uint32_t fileEvents =
    IN_ATTRIB | IN_CLOSE_WRITE | IN_MOVE_SELF | IN_DELETE_SELF | IN_DONT_FOLLOW;
// The folder by name, while the file has no watch of its own: a rename or link() putting it in
// place, a hand making, writing or removing it. Every commit wakes the desk then, for nothing
// but a look at the names.
constexpr std::uint32_t namedEvents = IN_CREATE | IN_MOVED_TO | IN_CLOSE_WRITE | IN_DELETE;
// While the file has its own: only the folder's own end, which no commit makes. The folder's
// watch is kept, since widening a watch never needs another the user may have used up.
constexpr std::uint32_t folderOnlyEvents = IN_DELETE_SELF;
// How often a bus screen looks at its file when the folder cannot be watched.
constexpr long lookEveryNanoseconds = 200'000'000;

CFileDescriptor lookTimer() {
    CFileDescriptor timer(timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC));
    const itimerspec every{{0, lookEveryNanoseconds}, {0, lookEveryNanoseconds}};
    if (timer.isOpen() && timerfd_settime(timer.get(), 0, &every, nullptr) != 0) {
        return {};
    }
    return timer;
}

} // namespace

CFolderWatch::CFolderWatch() : events(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    askFolderFor(folderOnlyEvents);
    if (folderWatch < 0) {
        events = lookTimer();
        isTimer = true;
    }
}

bool CFolderWatch::takeChanges(std::string_view fileName) {
    if (isTimer) {
        std::uint64_t ticks = 0;
        return read(events.get(), &ticks, sizeof ticks) > 0;
    }
    bool look = fileName != followed;
    if (look) {
        followed = fileName;
    }
    bool changed = false;
    // Another desk may replace the file again as soon as the new watch is in place: what came
    // meanwhile is read as well and followed again, or the watch would stay on an inode gone,
    // heard of no more. The old watch's end, which comes at once too, is read with it and wakes
    // no desk.
    while (takeEventsConcerningFollowed() || look) {
        followFile();
        changed = true;
        look = false;
    }
    return changed;
}

bool CFolderWatch::takeEventsConcerningFollowed() {
    alignas(inotify_event) char buffer[4096];
    bool concerning = false;
    for (;;) {
        const ssize_t got = read(events.get(), buffer, sizeof buffer);
        if (got <= 0) {
            return concerning;
        }
        concerning = concernsFollowed(buffer, static_cast<std::size_t>(got)) || concerning;
    }
}

void CFolderWatch::followFile() {
    // Never through a link: a link by the file's name is watched as itself, as a load reads it.
    const auto watchFile = [this] {
        return inotify_add_watch(events.get(), followed.c_str(), fileEvents);
    };
    int watch = watchFile();
    if (watch < 0) {
        // Asked before the second try, so a file made in between is heard of by its name.
        askFolderFor(namedEvents);
        watch = watchFile();
    }
    // The file it replaced is heard of no more, even while another process keeps it open.
    if (fileWatch >= 0 && watch != fileWatch) {
        inotify_rm_watch(events.get(), fileWatch);
    }
    fileWatch = watch;
    if (watch >= 0) {
        askFolderFor(folderOnlyEvents);
    }
}

void CFolderWatch::askFolderFor(std::uint32_t mask) {
    if (mask == folderMask) {
        return;
    }
    // The same watch with another mask, or a new one where the folder's went with the folder.
    const int watch = inotify_add_watch(events.get(), ".", mask | IN_ONLYDIR);
    if (watch >= 0) {
        folderWatch = watch;
        folderMask = mask;
    }
}

bool CFolderWatch::concernsFollowed(const char* read, std::size_t length) const {
    std::size_t at = 0;
    while (at + sizeof(inotify_event) <= length) {
        inotify_event event{};
        std::memcpy(&event, read + at, sizeof event);
        const char* name = read + at + sizeof event;
        at += sizeof event + event.len;
        // Whatever was lost may have named it.
        if ((event.mask & IN_Q_OVERFLOW) != 0) {
            return true;
        }
        // The file's own events carry no name; a folder by the file's name tells of its entries
        // with theirs.
        if (fileWatch >= 0 && event.wd == fileWatch && event.len == 0) {
            return true;
        }
        if (event.wd == folderWatch && event.len > 0 && at <= length &&
            std::string_view(name, strnlen(name, event.len)) == followed) {
            return true;
        }
    }
    return false;
}

} // namespace store
