/*
 * Keeps the decision for a new day in one small text file in the working directory, the only state
 * shared between the process that writes it and a later one that finds it. What is written is one
 * newline-ended line per name, and reading it back checks that shape and then the archive on disk
 * before the names are relied on.
 */
#include "new_day_marker.h"

#include "file_descriptor.h"
#include "folder_io.h"
#include "folder_names.h"
#include "new_day_archive.h"
#include "regular_file.h"

#include <cerrno>
#include <cstddef>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace store {

namespace {

// A marker names a few files; what is far larger is not one.
constexpr std::size_t mostMarkerBytes = 64 * 1024;

} // namespace

bool markerIsThere() {
    struct stat entry {};
    // Only ENOENT counts as absent: any other lstat error answers true, so a marker that cannot be
    // examined is not mistaken for no marker.
    return lstat(newDayMarker, &entry) == 0 || errno != ENOENT;
}

FileProblem writeMarker(const std::string& archiveName, const std::vector<std::string>& names) {
    std::string text = archiveName + '\n';
    for (const std::string& name : names) {
        text += name + '\n';
    }
    if (const FileProblem problem = replaceWhole(newDayMarker, text)) {
        return concerning(problem, newDayMarker);
    }
    // The rename lasts through a power cut only once the folder is synced, so success is not
    // reported before that.
    if (const FileProblem synced = syncFolder()) {
        return concerning(synced, newDayMarker);
    }
    return {};
}

FileProblem markedArchive(std::string& archiveName) {
    std::string text;
    if (const FileProblem problem =
            readStartOfRegularFileAt(AT_FDCWD, newDayMarker, mostMarkerBytes, text)) {
        return concerning(problem, newDayMarker);
    }
    const std::size_t firstEnd = text.find('\n');
    archiveName = text.substr(0, firstEnd);
    // With no newline at all the first line may be cut short, so no archive is opened for it.
    const CFileDescriptor day =
        firstEnd == std::string::npos ? CFileDescriptor() : openArchivedDay(archiveName);
    if (!day.isOpen()) {
        return concerning(FileProblem::ofKind(FileProblem::notRegularFile),
                          archiveName.empty() ? newDayMarker : archiveName);
    }
    // For "archivo/2024-05-01\na\n" firstEnd is 18, so at starts at 19, end is 20, the name is
    // "a", and at becomes 21, the text's size. A last line without its newline is refused, as its
    // name may be incomplete.
    for (std::size_t at = firstEnd + 1; at < text.size();) {
        const std::size_t end = text.find('\n', at);
        const std::string name = text.substr(at, end - at);
        struct stat entry {};
        if (end == std::string::npos ||
            fstatat(day.get(), name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISREG(entry.st_mode)) {
            return concerning(FileProblem::ofKind(FileProblem::notRegularFile),
                              archiveName + '/' + name);
        }
        at = end + 1;
    }
    return {};
}

FileProblem removeMarker() {
    // A marker already gone counts as removed, so finishing twice does no harm.
    if (unlink(newDayMarker) != 0 && errno != ENOENT) {
        return concerning(FileProblem::fromErrno(errno), newDayMarker);
    }
    return {};
}

void removeMarkerLeftovers() {
    const std::string leftover = std::string(newDayMarker) + std::string(temporaryMark);
    std::vector<std::string> leftovers;
    if (namesIn(
            AT_FDCWD, [&](std::string_view name) { return name.starts_with(leftover); },
            leftovers)) {
        return;
    }
    for (const std::string& name : leftovers) {
        unlink(name.c_str());
    }
}

} // namespace store
