#pragma once

#include "store/new_day_report.h"

#include <ctime>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

namespace store {

class CFolderLock;

// `taquilla --nuevo-dia`: with no desk open, moves the five bus files and the journal into
// "archivo/AAAA-MM-DD" (".1", ".2"… when that day is archived already) and writes five empty
// bus files. A kill at any moment leaves the old day in place, or the new one with the old day
// whole in the archive: the new day is decided by the marker "nuevo-dia.pendiente", written once
// the archive is whole, and whoever finds the marker finishes the day. It holds the folder's lock
// for its whole run, and is refused while a desk holds "taquilla.lock" or its registration.
NewDayReport makeNewDay();

// What a desk does before it reads a bus file, under the folder's lock and before it says it is
// open: finishes a new day that was decided but cut short, so it never serves part of each day.
// False, with the reason on err, when it could not.
bool finishInterruptedNewDay(CFolderLock& folder, std::ostream& err);

} // namespace store
