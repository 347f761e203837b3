/*
 * Reports the processor count, letting a positive override held in one atomic win over the
 * system's answer.
 */
#include "Platform/CpuCount.h"

#include <atomic>
#include <unistd.h>

namespace zek::platform {

namespace {
std::atomic<int> gCpuCountOverride{0};
}

int onlineCpuCount() noexcept
{
    if (int pinned = gCpuCountOverride.load(std::memory_order_relaxed); pinned > 0)
        return pinned;
    long count = sysconf(_SC_NPROCESSORS_ONLN);
    // sysconf gives -1 on failure, which becomes 1.
    return count > 0 ? int(count) : 1;
}

void setCpuCountOverride(int count) noexcept
{
    gCpuCountOverride.store(count > 0 ? count : 0, std::memory_order_relaxed);
}

} // namespace zek::platform
