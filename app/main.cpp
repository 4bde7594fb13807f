/*
 * Runs either one office command, whose status ends the program, or the desk on the chosen store.
 */
#include "app/command_line.h"
#include "app/store_choice.h"
#include "console/session.h"
#include "descriptor_output.h"
#include "desk/desk.h"
#include "standard_descriptors.h"

#include <iostream>
#include <unistd.h>

int main(int argc, char** argv) {
    // Comes first, because a file opened later would take the lowest free descriptor, even 0, 1 or
    // 2.
    app::openClosedStandardDescriptors();
    // The office commands' output keeps why a write failed, for their status.
    app::CDescriptorOutput standardOutput(STDOUT_FILENO);
    std::ostream officeOutput(&standardOutput);
    app::StoreChoice choice;
    std::optional<printer::PrinterSetting> printer;
    if (const auto status =
            app::handleCommandLine(argc, argv, officeOutput, std::cerr, choice, &printer)) {
        return *status;
    }
    // The store is a temporary that lives until runDesk returns.
    const int status = desk::runDesk(*app::openChosenStore(choice), printer);
    console::CSession::endLastLine();
    return status;
}
