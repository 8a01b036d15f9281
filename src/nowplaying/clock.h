#pragma once

#include <functional>

// Wall-clock time in seconds since 1970-01-01 UTC, with fraction.
//
// Everything that extrapolates playback reads the time here, so tests can
// pin it with setClockForTesting().
namespace Clock
{
double now();
// Replaces the clock until called again with an empty function.
void setClockForTesting(std::function<double()> clock);
} // namespace Clock
