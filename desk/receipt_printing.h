#pragma once

#include "bus/seat_change.h"
#include "printer/printer_setting.h"
#include "store/journal_record.h"

namespace desk {

// After the store made a change: its ticket, or its cancellation slip, to the printer. When CUPS
// cannot take the job, a screen of its own says why and offers to try again; the change stands
// whatever the printer does.
void printReceipt(const printer::PrinterSetting& printer, const bus::SeatChange& change,
                  const store::JournalRecord& record);

} // namespace desk
