#pragma once

#include "office/cash_close.h"

#include <iosfwd>
#include <string_view>

namespace office {

// The close for a terminal of 80 columns, in plain ASCII as the rest of the command line: per
// window a table of its buses that have records, then the same per clerk seen at more than one
// window, then the station's table of all five buses.
void printCloseText(std::ostream& out, const CashClose& close, std::string_view day);

// The same figures as RFC 4180 CSV with a header line: one row per window and bus with records,
// a "total" row per window, then each clerk's rows under the window "<login>@*", then the
// station's rows under the window "central".
void printCloseCsv(std::ostream& out, const CashClose& close, std::string_view day);

} // namespace office
