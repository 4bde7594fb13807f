/*
 * Keeps the session's device as a borrowed pointer, never deleted here; while it is null, callers
 * share one plain device.
 */
#include "device.h"

#include "plain_device.h"

namespace console {

namespace {

CDevice* sessionDevice = nullptr;

} // namespace

CDevice& activeDevice() {
    if (sessionDevice != nullptr) {
        return *sessionDevice;
    }
    static CPlainDevice unattached(nullptr);
    return unattached;
}

void setActiveDevice(CDevice* device) {
    sessionDevice = device;
}

} // namespace console
