/*
 * Reads the system clock as fractional seconds since the Unix epoch.
 */
#include "Support/WallClock.h"

#include <chrono>

double wallClockSeconds()
{
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}
