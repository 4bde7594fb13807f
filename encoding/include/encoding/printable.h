#pragma once

#include <string>
#include <string_view>

namespace encoding {

// The text with whatever is not printable ASCII, escapes and C1 controls included, as '?': what
// comes from outside (an argument, a file, the C library) and goes to a terminal before or
// beside the console cannot drive it.
std::string printableAscii(std::string_view text);

} // namespace encoding
