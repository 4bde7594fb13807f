#pragma once

#include <optional>
#include <string>
#include <vector>

namespace harness {

// An ESC/POS job read back as a printer would take it: only the commands the desk's jobs may
// hold are known, and any other control byte is counted as a stray, a command the job's text
// would have given the printer.
struct EscPosJob {
    bool initialised = false;         // ESC @ first of all
    std::optional<int> codePage;      // ESC t
    std::vector<std::string> lines;   // each line's text, from Windows-1252 to UTF-8
    std::vector<std::string> qrCodes; // the data of each QR code printed
    bool cutLast = false;             // GS V, and nothing after it
    int strayControls = 0;
    int widestLine = 0; // in characters
};

EscPosJob readEscPos(const std::string& job);

} // namespace harness
