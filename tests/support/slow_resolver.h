#pragma once

namespace harness {

// The host name the slow resolver answers, and how long it takes while its marker file exists.
inline constexpr char slowHostName[] = "caja-lenta.invalid";
inline constexpr long slowResolverSeconds = 3;
// The environment variable that names the marker file.
inline constexpr char slowResolverMarkerVariable[] = "TAQUILLA_SLOW_RESOLVER_MARKER";

} // namespace harness
