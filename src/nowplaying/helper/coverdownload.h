#pragma once

#include <chrono>

// Shared by cantorel-nowplaying and the cantorel-coverfetch child it runs for
// http(s) covers.
namespace coverdownload
{

// A download gives up after this long; it runs beside the lines anyway.
inline constexpr std::chrono::milliseconds kTimeout{8000};
// Beyond kTimeout, what the child may take to start and exit before it is
// killed.
inline constexpr std::chrono::milliseconds kChildGrace{2000};
// The child, looked for beside cantorel-nowplaying's own executable.
inline constexpr const char *kProgramName = "cantorel-coverfetch";

} // namespace coverdownload
