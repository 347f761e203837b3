/*
 * Wraps an eventfd counter: signal adds one, waitFor polls until the count is above zero and
 * leaves it, and clear takes the whole count in one read.
 */
#include "Platform/WakeEvent.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace zek::platform {

// Non-blocking: a signal never waits (a counter at its limit is still readable), and
// clear reads until nothing is left.
CWakeEvent::CWakeEvent() noexcept : mDescriptor(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

CWakeEvent::~CWakeEvent()
{
    if (mDescriptor >= 0)
        close(mDescriptor);
}

void CWakeEvent::signal() noexcept
{
    if (mDescriptor < 0)
        return;
    const uint64_t one = 1;
    ssize_t written;
    do {
        written = write(mDescriptor, &one, sizeof one);
    } while (written < 0 && errno == EINTR);
}

bool CWakeEvent::clear() noexcept
{
    if (mDescriptor < 0)
        return false;
    uint64_t count = 0;
    ssize_t got;
    do {
        // Three signals before this read give count 3 and leave 0; with nothing pending the read
        // fails with EAGAIN, so clear returns false.
        got = read(mDescriptor, &count, sizeof count);
    } while (got < 0 && errno == EINTR);
    return got == ssize_t(sizeof count) && count > 0;
}

void CWakeEvent::wait() noexcept
{
    waitFor(-1);
}

void CWakeEvent::waitFor(int milliseconds) noexcept
{
    pollfd watched{mDescriptor, POLLIN, 0};
    if (mDescriptor < 0) {
        // A negative limit or one above kFallbackSleepMs becomes 20 ms; 5 stays 5.
        poll(nullptr, 0, milliseconds < 0 || milliseconds > kFallbackSleepMs ? kFallbackSleepMs : milliseconds);
        return;
    }
    while (poll(&watched, 1, milliseconds) < 0 && errno == EINTR) {
    }
}

} // namespace zek::platform
