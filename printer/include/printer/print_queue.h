#pragma once

#include <string>
#include <string_view>

namespace printer {

// Whether CUPS took a job, and why not in the clerk's words when it did not.
struct [[nodiscard]] PrintOutcome {
    bool queued = false;
    std::string reason;
};

// Hands bytes to the CUPS destination as a raw job, as is, and comes back within a moment
// whatever CUPS does: a printer that is off or out of paper is CUPS's to wait for, not the desk's.
PrintOutcome queueRawJob(const std::string& destination, const std::string& title,
                         std::string_view bytes);

} // namespace printer
