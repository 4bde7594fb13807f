// The floor of a commit: what a desk must write for one sale, and nothing else. Under an flock of
// the folder, a journal line appended and synced, then the bus file written to a temporary name,
// synced, renamed over bux1.txt and the folder synced. For each byte on standard input it makes
// its commits and writes a byte to standard output; it ends at the end of its input.
//
//     floor_commit FOLDER COMMITS

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <unistd.h>

namespace {

constexpr char journalLine[] = "1766420000-4242-9f3a61c2e07b5d18-1,2026-12-24T08:01:12-06:00,"
                               "ana@pts/3,venta,bux1,4,A,150,Pasajero4\r\n";

// Bus 1 as a desk saves it, one seat sold.
std::string busText() {
    std::string text = "A= 1\nE= 0\nM= 0\nN= 0\nI= 0\n";
    for (int seat = 1; seat <= 20; ++seat) {
        text += std::to_string(seat) + (seat == 4 ? " A 150 1 Pasajero4\n" : " x 0 0 x\n");
    }
    return text;
}

bool writeAll(int file, const std::string& bytes) {
    return write(file, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
}

bool commitOnce(int folder, const std::string& bus, const std::string& temporaryName) {
    if (flock(folder, LOCK_EX) != 0) {
        return false;
    }
    const int journal = openat(folder, "movimientos.csv", O_WRONLY | O_APPEND | O_CLOEXEC);
    bool done = journal >= 0 && writeAll(journal, journalLine) && fsync(journal) == 0;
    if (journal >= 0) {
        close(journal);
    }
    const int file =
        openat(folder, temporaryName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    done = done && file >= 0 && writeAll(file, bus) && fsync(file) == 0;
    if (file >= 0) {
        close(file);
    }
    done = done && renameat(folder, temporaryName.c_str(), folder, "bux1.txt") == 0 &&
           fsync(folder) == 0;
    return flock(folder, LOCK_UN) == 0 && done;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fputs("usage: floor_commit FOLDER COMMITS\n", stderr);
        return 2;
    }
    const int folder = open(argv[1], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const int commits = std::atoi(argv[2]);
    const std::string bus = busText();
    const std::string temporaryName = "bux1.txt.tmp-" + std::to_string(getpid());
    if (folder < 0) {
        std::perror("floor_commit");
        return 1;
    }
    for (char go = 0; read(STDIN_FILENO, &go, 1) == 1;) {
        for (int commit = 0; commit < commits; ++commit) {
            if (!commitOnce(folder, bus, temporaryName)) {
                std::perror("floor_commit");
                return 1;
            }
        }
        if (!writeAll(STDOUT_FILENO, "d")) {
            return 1;
        }
    }
    return 0;
}
