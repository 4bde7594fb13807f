// The in-process parts of the desk under Google Benchmark: reading and writing a bus file on a
// string stream, and drawing the seat map, both where no terminal is (the plain path, which
// formats every cell and throws the text away) and into curses' screen on a pseudo-terminal of
// the benchmark's own (the path the clerk's screen takes, up to the refresh).

#include "bus/bus.h"
#include "console/session.h"
#include "stream_capture.h"

#include <benchmark/benchmark.h>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <pty.h>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <unistd.h>

using namespace bus;

namespace {

constexpr int busOneSeats = 20;

// Bus 1 with half its seats sold, of every type.
std::string halfSoldBusOne() {
    std::ostringstream text;
    text << "A= 2\nE= 2\nM= 2\nN= 2\nI= 2\n";
    const char* const sold[] = {"A 150", "E 127.5", "M 112.5", "N 75", "I 45"};
    for (int seat = 1; seat <= busOneSeats; ++seat) {
        if (seat <= 10) {
            text << seat << ' ' << sold[(seat - 1) % 5] << " 1 Pasajero" << seat << '\n';
        } else {
            text << seat << " x 0 0 x\n";
        }
    }
    return text.str();
}

// Construct it, and let it go, with std::cout silenced: the bus greets and says goodbye there.
std::unique_ptr<CBus> loadedBusOne() {
    auto bus = std::make_unique<CBus>("bux1", "Merida", busOneSeats);
    std::istringstream in(halfSoldBusOne());
    if (!bus->load(in)) {
        throw std::logic_error("the benchmark's bus file does not load");
    }
    return bus;
}

void loadBusFile(benchmark::State& state) {
    const CCoutCapture silenced(CCoutCapture::discard);
    const std::string text = halfSoldBusOne();
    const auto bus = loadedBusOne();
    for (auto _ : state) {
        std::istringstream in(text);
        benchmark::DoNotOptimize(bus->load(in));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(loadBusFile);

void saveBusFile(benchmark::State& state) {
    const CCoutCapture silenced(CCoutCapture::discard);
    const auto bus = loadedBusOne();
    for (auto _ : state) {
        std::ostringstream out;
        bus->save(out);
        benchmark::DoNotOptimize(out.str().size());
    }
}
BENCHMARK(saveBusFile);

void drawSeatMapPlain(benchmark::State& state) {
    const CCoutCapture silenced(CCoutCapture::discard);
    const auto bus = loadedBusOne();
    for (auto _ : state) {
        bus->showSeatMap();
    }
}
BENCHMARK(drawSeatMapPlain);

// Standard input and output on the slave of a pseudo-terminal of 80x25 for as long as it lives,
// with its output read and dropped, so curses takes it for the clerk's terminal.
class CPseudoTerminal {
public:
    CPseudoTerminal() {
        winsize size{};
        size.ws_col = 80;
        size.ws_row = 25;
        if (openpty(&master, &slave, nullptr, nullptr, &size) != 0) {
            throw std::runtime_error("openpty failed");
        }
        std::fflush(stdout);
        savedInput = dup(STDIN_FILENO);
        savedOutput = dup(STDOUT_FILENO);
        dup2(slave, STDIN_FILENO);
        dup2(slave, STDOUT_FILENO);
        const char* term = std::getenv("TERM");
        savedTerm = term != nullptr ? std::optional<std::string>(term) : std::nullopt;
        setenv("TERM", "xterm-256color", 1);
        reader = std::thread([descriptor = master] {
            char buffer[4096];
            while (read(descriptor, buffer, sizeof buffer) > 0) {
            }
        });
    }

    ~CPseudoTerminal() {
        std::fflush(stdout);
        dup2(savedInput, STDIN_FILENO);
        dup2(savedOutput, STDOUT_FILENO);
        close(savedInput);
        close(savedOutput);
        // With the last slave descriptor closed the master reads end, and so does the reader.
        close(slave);
        reader.join();
        close(master);
        if (savedTerm) {
            setenv("TERM", savedTerm->c_str(), 1);
        } else {
            unsetenv("TERM");
        }
    }

    CPseudoTerminal(const CPseudoTerminal&) = delete;
    CPseudoTerminal& operator=(const CPseudoTerminal&) = delete;

private:
    int master = -1;
    int slave = -1;
    int savedInput = -1;
    int savedOutput = -1;
    std::optional<std::string> savedTerm;
    std::thread reader;
};

void drawSeatMapOnTerminal(benchmark::State& state) {
    const CCoutCapture silenced(CCoutCapture::discard);
    const auto bus = loadedBusOne();
    const CPseudoTerminal terminal;
    console::CSession session;
    if (!session.onTerminal()) {
        state.SkipWithError("curses did not take the pseudo-terminal");
        return;
    }
    for (auto _ : state) {
        bus->showSeatMap();
    }
    // Gives std::cout back before Google Benchmark reports through it.
    session.close();
}
BENCHMARK(drawSeatMapOnTerminal);

} // namespace

BENCHMARK_MAIN();
