#pragma once

#include <string>
#include <string_view>

// The ESC/POS commands the desk's jobs use, and the one way outside text gets into a job.
namespace printer::escpos {

using std::string_view_literals::operator""sv;

// ESC @, then ESC t 16: the printer's own state forgotten and its code page Windows-1252.
inline constexpr std::string_view start = "\x1b@\x1bt\x10"sv;
inline constexpr std::string_view alignLeft = "\x1b"
                                              "a\x00"sv;
inline constexpr std::string_view alignCentre = "\x1b"
                                                "a\x01"sv;
inline constexpr std::string_view boldOn = "\x1b"
                                           "E\x01"sv;
inline constexpr std::string_view boldOff = "\x1b"
                                            "E\x00"sv;
// GS V 66 3: feed three lines past the cutter, then cut.
inline constexpr std::string_view feedAndCut = "\x1dV\x42\x03"sv;

// UTF-8 text as the printer's Windows-1252, one byte a character: a character it lacks, a control
// (ESC, a line end, C1) or a byte that does not decode becomes '?', so the text prints and never
// commands.
[[nodiscard]] std::string printableText(std::string_view utf8);

// GS ( k: a QR code of data (model 2, error correction M), printed at once.
[[nodiscard]] std::string qrCode(std::string_view data);

} // namespace printer::escpos
