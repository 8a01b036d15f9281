/*
 * Reads the system clock, unless a test has stored a non-empty function in the static that both
 * public functions share.
 */
#include "clock.h"

#include <chrono>

namespace
{
std::function<double()> &testClock()
{
    static std::function<double()> clock;
    return clock;
}
} // namespace

double Clock::now()
{
    if (const auto &clock = testClock())
        return clock();
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

void Clock::setClockForTesting(std::function<double()> clock)
{
    testClock() = std::move(clock);
}
