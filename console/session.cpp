#include "session.h"

#include "device.h"
#include "emergency_restore.h"
#include "end_signals.h"
#include "plain_device.h"
#include "stream_buffers.h"
#include "terminal_device.h"

#include <clocale>
#include <iostream>
#include <unistd.h>

namespace console {

CSession::CSession() {
    std::setlocale(LC_ALL, "");
    // Before curses starts, so it leaves these signals to us.
    installEndSignals();
    installEmergencyRestore(CTerminalDevice::restoreNow);

    std::unique_ptr<CTerminalDevice> terminalDevice = CTerminalDevice::open(refusalText);
    if (!refusalText.empty()) {
        return;
    }
    terminal = terminalDevice != nullptr;
    originalOutput = std::cout.rdbuf();
    originalInput = std::cin.rdbuf();
    if (terminal) {
        device = std::move(terminalDevice);
    } else {
        device = std::make_unique<CPlainDevice>(originalOutput, STDIN_FILENO);
    }
    outputBuffer = std::make_unique<CScreenOutputBuffer>(*device);
    inputBuffer = std::make_unique<CTypedLineBuffer>(*device);
    std::cout.rdbuf(outputBuffer.get());
    std::cin.rdbuf(inputBuffer.get());
    setActiveDevice(device.get());
}

CSession::~CSession() {
    close();
}

void CSession::close() {
    if (device == nullptr) {
        return;
    }
    device->show();
    std::cout.rdbuf(originalOutput);
    std::cin.rdbuf(originalInput);
    std::cin.clear();
    setActiveDevice(nullptr);
    device.reset();
    outputBuffer.reset();
    inputBuffer.reset();
    std::cout.flush();
}

} // namespace console
