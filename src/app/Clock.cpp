/*
 * Reads the real-time clock as a Timestamp.
 */
#include "app/Clock.h"

#include <ctime>

Timestamp SystemClock::now() const
{
    timespec ts {};
    clock_gettime(CLOCK_REALTIME, &ts);
    // Whole seconds are shifted to the 2001 reference first; nanoseconds become the fraction.
    return double(ts.tv_sec) - kReferenceDateOffset + double(ts.tv_nsec) / 1e9;
}

const SystemClock& SystemClock::instance()
{
    static const SystemClock clock;
    return clock;
}
