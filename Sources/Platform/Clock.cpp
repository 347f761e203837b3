/*
 * Reads the system's monotonic and wall clocks into plain 64-bit integers.
 */
#include "Platform/Clock.h"

#include <sys/time.h>
#include <time.h>

namespace zek::platform {

uint64_t rawMonotonicNanoseconds() noexcept
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC_RAW, &ts);
    // For example, 2 s and 5 ns give 2000000005.
    return uint64_t(ts.tv_sec) * 1000000000ull + uint64_t(ts.tv_nsec);
}

CTimeOfDay timeOfDay() noexcept
{
    timeval tv{};
    gettimeofday(&tv, nullptr);
    return {int64_t(tv.tv_sec), int64_t(tv.tv_usec)};
}

} // namespace zek::platform
