/*
 * Reads the system clock as seconds in a double, fraction included.
 */
#include "clock.h"

#include <chrono>

double Clock::now()
{
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}
