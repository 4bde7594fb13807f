// The floor of `taquilla --nuevo-dia`: the same copies and renames alone, each file and folder
// synced once, in the order a crash needs. Under the folder's lock and the open desks' lock, the
// archive is made under a temporary name in archivo/ with the five bus files hard-linked and the
// journal copied with copy_file_range, synced and renamed to the day's name; then the marker
// naming it, the five empty bus files, and the journal and the marker removed. The folder itself
// is synced twice: the marker must be on the disk before a bus file is replaced.
//
//     floor_new_day FOLDER

#include <array>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr std::array<const char*, 5> busFiles{"bux1.txt", "bux2.txt", "bux3.txt", "bux4.txt",
                                              "bux5.txt"};
constexpr std::array<int, 5> capacities{20, 15, 10, 5, 3};

bool fail(const char* what) {
    std::perror(what);
    return false;
}

bool writeWhole(int folder, const char* temporaryName, const char* name, const std::string& text) {
    const int file = openat(folder, temporaryName, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    const bool written =
        file >= 0 && write(file, text.data(), text.size()) == static_cast<ssize_t>(text.size()) &&
        fsync(file) == 0;
    if (file >= 0) {
        close(file);
    }
    return written && renameat(folder, temporaryName, folder, name) == 0;
}

std::string emptyBus(int capacity) {
    std::string text = "A= 0\nE= 0\nM= 0\nN= 0\nI= 0\n";
    for (int seat = 1; seat <= capacity; ++seat) {
        text += std::to_string(seat) + " x 0 0 x\n";
    }
    return text;
}

// The day of the journal's first record.
std::string firstDay(int journal) {
    char start[4096];
    const ssize_t got = pread(journal, start, sizeof start, 0);
    const std::string text(start, got > 0 ? static_cast<std::size_t>(got) : 0);
    const std::size_t record = text.find('\n');
    const std::size_t comma = record == std::string::npos ? record : text.find(',', record);
    return comma == std::string::npos ? "2026-12-24" : text.substr(comma + 1, 10);
}

bool copyJournal(int journal, int archive) {
    struct stat status {};
    const int copy =
        openat(archive, "movimientos.csv", O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (copy < 0 || fstat(journal, &status) != 0) {
        return fail("journal copy");
    }
    off_t left = status.st_size;
    while (left > 0) {
        const ssize_t copied =
            copy_file_range(journal, nullptr, copy, nullptr, static_cast<size_t>(left), 0);
        if (copied <= 0) {
            return fail("copy_file_range");
        }
        left -= copied;
    }
    const bool synced = fsync(copy) == 0;
    close(copy);
    return synced;
}

bool newDay(int folder) {
    const int desks = openat(folder, "taquilla.lock", O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (flock(folder, LOCK_EX) != 0 || desks < 0 || flock(desks, LOCK_EX | LOCK_NB) != 0) {
        return fail("locks");
    }
    if (mkdirat(folder, "archivo", 0755) != 0 && errno != EEXIST) {
        return fail("archivo");
    }
    const int archives = openat(folder, "archivo", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const int journal = openat(folder, "movimientos.csv", O_RDONLY | O_CLOEXEC);
    if (archives < 0 || journal < 0) {
        return fail("open");
    }
    const std::string day = firstDay(journal);
    const std::string temporaryName = "." + day + ".tmp-floor";
    if (mkdirat(archives, temporaryName.c_str(), 0755) != 0) {
        return fail("archive");
    }
    const int archive = openat(archives, temporaryName.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (archive < 0) {
        return fail("archive");
    }
    for (const char* bus : busFiles) {
        if (linkat(folder, bus, archive, bus, 0) != 0) {
            return fail("link");
        }
    }
    if (!copyJournal(journal, archive) || fsync(archive) != 0 ||
        renameat(archives, temporaryName.c_str(), archives, day.c_str()) != 0 ||
        fsync(archives) != 0) {
        return fail("archive");
    }
    std::string marker = "archivo/" + day + "\n";
    for (const char* bus : busFiles) {
        marker += std::string(bus) + "\n";
    }
    marker += "movimientos.csv\n";
    if (!writeWhole(folder, "nuevo-dia.pendiente.tmp", "nuevo-dia.pendiente", marker) ||
        fsync(folder) != 0) {
        return fail("marker");
    }
    for (std::size_t bus = 0; bus < busFiles.size(); ++bus) {
        const std::string temporary = std::string(busFiles[bus]) + ".tmp";
        if (!writeWhole(folder, temporary.c_str(), busFiles[bus], emptyBus(capacities[bus]))) {
            return fail("bus file");
        }
    }
    if (unlinkat(folder, "movimientos.csv", 0) != 0 ||
        unlinkat(folder, "nuevo-dia.pendiente", 0) != 0 || fsync(folder) != 0) {
        return fail("end");
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: floor_new_day FOLDER\n", stderr);
        return 2;
    }
    const int folder = open(argv[1], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    return folder >= 0 && newDay(folder) ? 0 : 1;
}
