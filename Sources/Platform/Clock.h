#pragma once
// Time sources of the framework. Safe from any thread, never blocking.

#include <cstdint>

namespace zek::platform {

// Nanoseconds of the raw monotonic clock (not slewed by time adjustments).
uint64_t rawMonotonicNanoseconds() noexcept;

// The wall-clock time of day, split as the system gives it.
struct CTimeOfDay
{
    int64_t seconds = 0;
    int64_t microseconds = 0;
};
CTimeOfDay timeOfDay() noexcept;

} // namespace zek::platform
