/*
 * Puts a device behind std::cout and std::cin for the length of a session and takes it away again.
 * The constructor picks a terminal or a plain device and swaps the stream buffers; close() undoes
 * that once, whether called directly or by the destructor. endLastLine() adds its newline only
 * after such a close.
 */
#include "console/session.h"

#include "device.h"
#include "emergency_restore.h"
#include "input_signals.h"
#include "plain_device.h"
#include "stream_buffers.h"
#include "terminal_device.h"
#include "terminal_locale.h"

#include <iostream>
#include <unistd.h>

namespace console {

namespace {

bool sessionClosed = false;

} // namespace

CSession::CSession() {
    adoptTerminalLocale();
    // Before curses starts, so it leaves these signals to us.
    installInputSignals();
    installEmergencyRestore();

    std::unique_ptr<CTerminalDevice> terminalDevice = CTerminalDevice::open(refusalText);
    // A refusal leaves device null, so the streams stay untouched and close() does nothing.
    if (!refusalText.empty()) {
        return;
    }
    terminal = terminalDevice != nullptr;
    originalOutput = std::cout.rdbuf();
    originalInput = std::cin.rdbuf();
    if (terminal) {
        device = std::move(terminalDevice);
    } else {
        device = std::make_unique<CPlainDevice>(originalOutput, STDIN_FILENO, true);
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
    // The streams must let go of our buffers before those are destroyed, and of the device behind
    // them before it goes.
    std::cout.rdbuf(originalOutput);
    std::cin.rdbuf(originalInput);
    std::cin.clear();
    setActiveDevice(nullptr);
    device.reset();
    outputBuffer.reset();
    inputBuffer.reset();
    std::cout.flush();
    sessionClosed = true;
}

void CSession::endLastLine() {
    std::cout.flush();
    if (sessionClosed && isatty(STDOUT_FILENO) != 0) {
        std::cout << '\n' << std::flush;
    }
}

} // namespace console
