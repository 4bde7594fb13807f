/*
 * Measures how long the desk program takes to start a new day on a folder with a large journal,
 * against a floor program doing the bare file work. One day folder is written once and copied
 * afresh for every run, because a run changes the folder it is given. Each run is timed from
 * outside as a whole process, and its result is checked before its time counts.
 */
#include "day_folder.h"
#include "floor_measures.h"
#include "program_run.h"

#include <fcntl.h>
#include <filesystem>
#include <iostream>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

namespace bench {

namespace {

namespace fs = std::filesystem;

constexpr long journalRecords = 100'000;
constexpr int runs = 5;
constexpr double newDayTarget = 1.5;

// The day's folder afresh from the one written once, on the disk before the run begins, so
// that neither run pays for the copy's writeback.
std::string freshFolder(const std::string& day) {
    const std::string folder = makeScratchFolder("new-day-run");
    for (const fs::directory_entry& entry : fs::directory_iterator(day)) {
        // Each entry is copied by its file name alone, so the copy is as flat as the source.
        fs::copy_file(entry.path(), fs::path(folder) / entry.path().filename());
    }
    const int descriptor = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // syncfs flushes the whole filesystem that holds the descriptor, so opening the folder is
    // enough to cover the files just copied into it.
    if (descriptor < 0 || syncfs(descriptor) != 0) {
        throw std::runtime_error("the new day's folder is not on the disk");
    }
    close(descriptor);
    return folder;
}

double timedRun(const std::vector<std::string>& argv, const std::string& folder,
                const std::string& what) {
    const ProgramEnd end = runProgram(argv, folder);
    // The exit code means something only after a normal exit, so WIFEXITED is tested first. A zero
    // code is not enough: the journal must be gone and the archive folder present.
    if (!WIFEXITED(end.status) || WEXITSTATUS(end.status) != 0 ||
        fs::exists(folder + "/movimientos.csv") || !fs::is_directory(folder + "/archivo")) {
        throw std::runtime_error(what + " did not make the new day");
    }
    return end.milliseconds;
}

} // namespace

std::vector<FloorFigure> measureNewDay() {
    const std::string day = makeScratchFolder("new-day");
    writeDayFolder(day, journalRecords);
    std::vector<double> deskMs;
    std::vector<double> floorMs;
    // Desk and floor alternate, so a slow spell of the machine tends to fall on both samples.
    for (int run = 0; run < runs; ++run) {
        const std::string deskFolder = freshFolder(day);
        deskMs.push_back(timedRun({TAQUILLA_BINARY, "-C", deskFolder, "--nuevo-dia"}, deskFolder,
                                  "taquilla --nuevo-dia"));
        fs::remove_all(deskFolder);
        const std::string floorFolder = freshFolder(day);
        floorMs.push_back(timedRun({FLOOR_NEW_DAY, floorFolder}, floorFolder, "the floor"));
        fs::remove_all(floorFolder);
    }
    fs::remove_all(day);
    const double ratio = median(deskMs) / median(floorMs);
    std::cout << "\n`taquilla --nuevo-dia` on a folder with a journal of " << journalRecords
              << " records, beside the same links, copy and renames alone (copy_file_range, each "
                 "file and folder synced once, the folder itself twice); "
              << runs << " runs each in turn\n\n"
              << "| | median ms | (p95 ms) |\n|---|---:|---:|\n"
              << "| taquilla --nuevo-dia | " << median(deskMs) << " | " << percentile(deskMs, 0.95)
              << " |\n"
              << "| floor | " << median(floorMs) << " | " << percentile(floorMs, 0.95) << " |\n";
    return {{"`--nuevo-dia` at 100k records", figureText(median(deskMs), "ms"),
             figureText(median(floorMs), "ms"), ratio, "<= " + figureText(newDayTarget, "x"),
             ratio <= newDayTarget}};
}

} // namespace bench
