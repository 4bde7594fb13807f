/*
 * Runs the cash close and an awk script over one million-record journal as child processes and
 * returns two table rows: the close's time against awk's, and its peak memory against a fixed
 * limit. Each program first runs once unmeasured, then the two take turns in five measured runs. A
 * last close in a folder without records supplies the program's base cost, which is printed but
 * not judged. A child that fails ends the measurement with an exception.
 */
#include "day_folder.h"
#include "floor_measures.h"
#include "program_run.h"

#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>

namespace bench {

namespace {

constexpr long journalRecords = 1'000'000;
constexpr int runs = 5;
// This limit is absolute, whereas timeTarget multiplies awk's median, so a slower machine moves
// the time allowed and leaves this one alone.
constexpr double memoryTargetMb = 4;
constexpr double timeTarget = 1.5;

// What the close adds up, per window, bus, operation and type: the tickets and the money of the
// day's records.
constexpr char awkSums[] =
    "NR > 1 && substr($2, 1, 10) == day { key = $3 FS $5 FS $4 FS $7; tickets[key]++; "
    "money[key] += $8 } END { for (key in tickets) print key, tickets[key], money[key] }";

// A child killed by a signal has no exit code to read, so WIFEXITED has to be checked before
// WEXITSTATUS.
void expectSuccess(const ProgramEnd& end, const std::string& what) {
    if (!WIFEXITED(end.status) || WEXITSTATUS(end.status) != 0) {
        throw std::runtime_error(what + " failed");
    }
}

} // namespace

std::vector<FloorFigure> measureCashClose() {
    const std::string folder = makeScratchFolder("cash-close");
    writeDayFolder(folder, journalRecords);
    const std::vector<std::string> close{TAQUILLA_BINARY, "-C", folder, "--corte", benchDay};
    const std::vector<std::string> awk{
        "awk", "-F,", "-v", std::string("day=") + benchDay, awkSums, "movimientos.csv"};
    // Once to a file, to see that the close counted the day; that run also reads the journal
    // into the page cache for both.
    const std::string shown = folder + "/corte.txt";
    expectSuccess(runProgram(close, folder, shown), "the cash close");
    std::ifstream shownFile(shown);
    std::ostringstream read;
    read << shownFile.rdbuf();
    const std::string text = read.str();
    if (text.find("Total de la central") == std::string::npos) {
        throw std::runtime_error("the cash close printed no station total:\n" + text);
    }
    expectSuccess(runProgram(awk, folder), "awk");

    std::vector<double> closeMs;
    std::vector<double> awkMs;
    long closePeakKb = 0;
    long awkPeakKb = 0;
    // Taking turns spreads a passing load on the machine over both programs instead of charging it
    // to one.
    for (int run = 0; run < runs; ++run) {
        const ProgramEnd closeEnd = runProgram(close, folder);
        expectSuccess(closeEnd, "the cash close");
        // With five runs the median is the third smallest time, so one slow run cannot move it
        // far, while the peak keeps the largest value seen.
        closeMs.push_back(closeEnd.milliseconds);
        closePeakKb = std::max(closePeakKb, closeEnd.peakResidentKb);
        const ProgramEnd awkEnd = runProgram(awk, folder);
        expectSuccess(awkEnd, "awk");
        awkMs.push_back(awkEnd.milliseconds);
        awkPeakKb = std::max(awkPeakKb, awkEnd.peakResidentKb);
    }
    const double journalMb =
        static_cast<double>(std::filesystem::file_size(folder + "/movimientos.csv")) / 1048576;
    std::filesystem::remove_all(folder);
    // What the program costs before it reads a record: the part of the peak no journal makes.
    const std::string firstMorning = makeScratchFolder("cash-close-empty");
    writeFreeBusFiles(firstMorning);
    std::vector<std::string> emptyClose = close;
    // Element 2 is the folder after -C, so this index must follow any change in the order of
    // close's words.
    emptyClose[2] = firstMorning;
    const ProgramEnd emptyEnd = runProgram(emptyClose, firstMorning);
    expectSuccess(emptyEnd, "the cash close of no records");
    std::filesystem::remove_all(firstMorning);

    const double closePeakMb = static_cast<double>(closePeakKb) / 1024;
    const double awkPeakMb = static_cast<double>(awkPeakKb) / 1024;
    const double timeRatio = median(closeMs) / median(awkMs);
    std::cout << "\n`taquilla --corte` over a journal of " << journalRecords << " records ("
              << journalMb
              << " MB), beside `awk -F,` summing the tickets and money per window, "
                 "bus, operation and type of the same day; "
              << runs << " runs each in turn, peak memory from wait4's ru_maxrss\n\n"
              << "| | median ms | peak resident MB |\n|---|---:|---:|\n"
              << "| taquilla --corte | " << median(closeMs) << " | " << closePeakMb << " |\n"
              << "| awk | " << median(awkMs) << " | " << awkPeakMb << " |\n"
              << "| taquilla --corte, no records | " << emptyEnd.milliseconds << " | "
              << static_cast<double>(emptyEnd.peakResidentKb) / 1024 << " |\n";
    // Memory is judged by the limit alone; its ratio to awk is for show. A close of 3.5 MB beside
    // an awk of 2 MB gives 1.75 and is still met, since 3.5 < 4. Exactly 4 MB misses, while a time
    // ratio of exactly 1.5 is met.
    return {{"`--corte` time at 1M records", figureText(median(closeMs), "ms"),
             figureText(median(awkMs), "ms") + " (awk)", timeRatio,
             "<= " + figureText(timeTarget, "x"), timeRatio <= timeTarget},
            {"`--corte` peak memory at 1M records", figureText(closePeakMb, "MB"),
             figureText(awkPeakMb, "MB") + " (awk)", closePeakMb / awkPeakMb,
             "< " + figureText(memoryTargetMb, "MB"), closePeakMb < memoryTargetMb}};
}

} // namespace bench
