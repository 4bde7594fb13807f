#pragma once

namespace desk {

class CReceiptPrinter;

// Each ticket or slip CUPS did not take, on a screen of its own: why, the change it was for,
// which stands, and a key to try again or go on. Answers whether it showed any, so the screen
// below is drawn again.
bool tellPrintFailures(CReceiptPrinter& printer);

} // namespace desk
