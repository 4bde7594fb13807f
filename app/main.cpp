#include "app/command_line.h"
#include "console/session.h"
#include "descriptor_output.h"
#include "desk/desk.h"
#include "standard_descriptors.h"

#include <iostream>
#include <unistd.h>

int main(int argc, char** argv) {
    app::openClosedStandardDescriptors();
    // The office commands' output keeps why a write failed, for their status.
    app::CDescriptorOutput standardOutput(STDOUT_FILENO);
    std::ostream officeOutput(&standardOutput);
    std::optional<printer::PrinterSetting> printer;
    if (const auto status = app::handleCommandLine(argc, argv, officeOutput, std::cerr, &printer)) {
        return *status;
    }
    const int status = desk::runDesk(printer);
    console::CSession::endLastLine();
    return status;
}
