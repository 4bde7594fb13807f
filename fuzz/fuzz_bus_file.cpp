/*
 * Hands each input of the fuzzer to the bus file check and turns a broken promise into a crash.
 */
#include "bus_file_check.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string broken =
        checkBusFile(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!broken.empty()) {
        std::fprintf(stderr, "bus file check: %s\n", broken.c_str());
        // The abort is what makes libFuzzer report the input and keep it.
        std::abort();
    }
    return 0;
}
