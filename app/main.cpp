#include "command_line.h"
#include "console/session.h"
#include "lifecycle.h"

#include <iostream>

int main(int argc, char** argv) {
    if (const auto status = handleCommandLine(argc, argv, std::cout, std::cerr)) {
        return *status;
    }
    const int status = runDesk();
    console::CSession::endLastLine();
    return status;
}
