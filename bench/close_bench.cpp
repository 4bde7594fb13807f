// The cash close of a long day through the real program, beside awk summing the same columns of
// the same journal: time and peak memory at 10,000, 100,000 and 1,000,000 records, and the
// program's own floor, a close of no records. Figures only: nothing here passes or fails.

#include "bench_figures.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using std::chrono::steady_clock;

constexpr int runs = 5;
// execv does not search PATH, so the program needs its full path.
constexpr const char* awkPath = "/usr/bin/awk";

// Also holds the summary of several runs, where the time and the peak may come from different
// runs.
struct Run {
    double milliseconds;
    double peakMegabytes; // VmHWM, as wait4 reports it
};

void fail(const std::string& what) {
    std::cerr << "close_bench: " << what << std::endl;
    std::exit(1);
}

// One run of the program in folder, its output thrown away, at the station's offset.
Run runOnce(const std::string& folder, const std::vector<std::string>& words) {
    // The pointers borrow the text of words, which must stay alive until the exec; the cast is
    // there for execv's signature, and execv does not write to the strings.
    std::vector<char*> argv;
    for (const std::string& word : words) {
        argv.push_back(const_cast<char*>(word.c_str()));
    }
    argv.push_back(nullptr);
    // Started before fork, so the figure includes creating the process, loading it and waiting for
    // its end.
    const steady_clock::time_point start = steady_clock::now();
    const pid_t child = fork();
    if (child < 0) {
        fail("fork");
    }
    if (child == 0) {
        const int nowhere = open("/dev/null", O_WRONLY);
        // The fixed zone CST6 is six hours behind UTC, matching the -06:00 in the journal's times.
        if (nowhere < 0 || dup2(nowhere, STDOUT_FILENO) < 0 || chdir(folder.c_str()) != 0 ||
            setenv("TZ", "CST6", 1) != 0) {
            // _exit leaves the output buffers inherited from the parent unflushed; exit would
            // write their text a second time. The 127 reaches the parent as a failed run.
            _exit(127);
        }
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    // wait4 gives the usage of this one child, so an earlier, larger run cannot raise its peak.
    // ru_maxrss is in kilobytes, hence the division by 1024 below.
    if (wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0) {
        fail(words[0] + " did not end well");
    }
    return {milliseconds(steady_clock::now() - start), static_cast<double>(usage.ru_maxrss) / 1024};
}

// The median time and the highest peak of a few runs.
Run measure(const std::string& folder, const std::vector<std::string>& words) {
    std::vector<double> times;
    double peak = 0;
    for (int run = 0; run < runs; ++run) {
        const Run one = runOnce(folder, words);
        times.push_back(one.milliseconds);
        peak = std::max(peak, one.peakMegabytes);
    }
    return {percentile(times, 0.5), peak};
}

// A station's folder with its bus files and a journal of records lines as the desks write them:
// five buses, four windows, every thousandth record the void of the sale before it.
void writeStation(const std::string& folder, int records) {
    std::filesystem::create_directories(folder);
    for (int bus = 1; bus <= 5; ++bus) {
        std::ofstream(folder + "/bux" + std::to_string(bus) + ".txt");
    }
    // Zero records means no journal at all, not one with just a header.
    if (records == 0) {
        return;
    }
    std::ofstream journal(folder + "/movimientos.csv", std::ios::binary);
    journal << "id,fecha,ventanilla,operacion,camion,asiento,tipo,precio,pasajero\r\n";
    constexpr const char* types = "AEMNI";
    constexpr const char* prices[] = {"150", "300", "1500", "450", "11.5"};
    for (int record = 1; record <= records; ++record) {
        const bool voiding = record % 1000 == 0;
        const int sale = voiding ? record - 1 : record;
        // The times run from 08:00:00 to 21:53:19 (28800 + 49999 seconds) and then start over, so
        // no record slips past midnight into another date.
        const int second = 8 * 3600 + sale % 50000;
        char moment[32];
        std::snprintf(moment, sizeof moment, "2026-12-24T%02d:%02d:%02d-06:00", second / 3600,
                      second / 60 % 60, second % 60);
        // Bus, type and price all follow sale % 5, so each bus has one type at one price: bux2
        // sells E at 300. Changing one of these alone changes how many groups there are to sum.
        journal << "1766420000-4242-9f3a61c2e07b5d18-" << sale << ',' << moment << ",ana@pts/"
                << sale % 4 << (voiding ? ",anulacion,bux" : ",venta,bux") << 1 + sale % 5 << ','
                << 1 + sale % 20 << ',' << types[sale % 5] << ',' << prices[sale % 5] << ",Ana\r\n";
    }
}

} // namespace

int main() {
    // The path is absolute because awk opens the journal by it after the child has changed folder.
    // mkdtemp replaces the X's in place, so the string must be writable.
    std::string pattern = (std::filesystem::current_path() / "close-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::string root = pattern;
    const std::vector<std::string> close{TAQUILLA_BINARY, "--corte", "2026-12-24"};
    writeStation(root + "/0", 0);
    const Run floor = measure(root + "/0", close);
    const Run version = measure(root + "/0", {TAQUILLA_BINARY, "--version"});

    std::cout << std::fixed << std::setprecision(2)
              << "Cash close (`taquilla --corte`) beside `awk -F, '{s[$4,$7]+=$8}'` over the same "
                 "journal, median of "
              << runs << " runs\n\n"
              << "| records | journal MB | close ms | awk ms | ratio | close peak MB | awk peak MB "
                 "|\n|---:|---:|---:|---:|---:|---:|---:|\n";
    Run longest{};
    double longestRatio = 0;
    // The largest count must stay last: longest keeps the final pass, and the closing lines label
    // it 1,000,000 records.
    for (const int records : {10000, 100000, 1000000}) {
        const std::string folder = root + "/" + std::to_string(records);
        writeStation(folder, records);
        const std::string journal = folder + "/movimientos.csv";
        const Run closed = measure(folder, close);
        // awk adds up every line without picking a day; the header forms a group of its own worth
        // 0, as its price field is not a number.
        const Run summed = measure(
            folder, {awkPath, "-F,", "{s[$4,$7]+=$8} END{for(k in s) print k, s[k]}", journal});
        const double ratio = closed.milliseconds / summed.milliseconds;
        // Journal sizes are in millions of bytes, while the peaks are in units of 1024 KB.
        std::cout << "| " << records << " | "
                  << static_cast<double>(std::filesystem::file_size(journal)) / 1e6 << " | "
                  << closed.milliseconds << " | " << summed.milliseconds << " | " << ratio << " | "
                  << closed.peakMegabytes << " | " << summed.peakMegabytes << " |\n";
        std::filesystem::remove_all(folder);
        longest = closed;
        longestRatio = ratio;
    }
    std::filesystem::remove_all(root);
    std::cout << "\n- The program's floor: a close of no records " << floor.peakMegabytes
              << " MB peak, `taquilla --version` " << version.peakMegabytes << " MB\n"
              << "- At 1,000,000 records: " << longestRatio
              << "x awk (target 1.5x: " << (longestRatio <= 1.5 ? "met" : "MISSED") << "); peak "
              << longest.peakMegabytes
              << " MB (target 4 MB: " << (longest.peakMegabytes < 4 ? "met" : "MISSED") << "), "
              << longest.peakMegabytes - floor.peakMegabytes << " MB above a close of no records\n";
    return 0;
}
