#include "app/command_line.h"
#include "console/session.h"
#include "lifecycle.h"
#include "standard_descriptors.h"

#include <iostream>

int main(int argc, char** argv) {
    app::openClosedStandardDescriptors();
    if (const auto status = app::handleCommandLine(argc, argv, std::cout, std::cerr)) {
        return *status;
    }
    const int status = app::runDesk();
    console::CSession::endLastLine();
    return status;
}
