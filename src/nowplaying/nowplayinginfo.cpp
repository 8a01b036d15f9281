/*
 * Extrapolates playback to the present by supplying Clock::now() to the other overload.
 */
#include "nowplayinginfo.h"

#include "clock.h"

double NowPlayingInfo::estimatedElapsed() const
{
    return estimatedElapsed(Clock::now());
}
