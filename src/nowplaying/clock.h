#pragma once

#include <functional>

// Wall-clock time in seconds since 1970-01-01 UTC, with fraction.
//
// What extrapolates playback or stamps a play takes a WallClock through its
// constructor, the system's unless given another, so a test hands in one it
// moves itself.
using WallClock = std::function<double()>;

namespace Clock
{
// The system's wall clock.
double now();
// `clock`, or the system's when `clock` is empty.
inline WallClock orSystem(WallClock clock)
{
    return clock ? std::move(clock) : WallClock(&now);
}
} // namespace Clock
