#pragma once

#include <string>
#include <vector>

namespace harness {

// The text's lines without their line ends; a last line without one counts too.
std::vector<std::string> linesOf(const std::string& text);

} // namespace harness
