#include "SDK/HostCallGuard.h"

#include <atomic>
#include <cstdio>
#include <exception>

namespace Steinberg {

namespace {

// Standard error is unbuffered: the line is written without an allocation.
void logToStandardError(const char* line, EHostCallThread) noexcept
{
    std::fprintf(stderr, "%s\n", line);
}

std::atomic<HostCallLogFunction> gHostCallLog{&logToStandardError};

} // namespace

void setHostCallLog(HostCallLogFunction log) noexcept
{
    gHostCallLog.store(log ? log : &logToStandardError, std::memory_order_release);
}

void logEscapedException(const char* method, EHostCallThread thread) noexcept
{
    const char* what = "an exception of unknown type";
    try {
        throw;
    } catch (const std::exception& exception) {
        what = exception.what();
    } catch (...) {
    }
    char line[256];
    std::snprintf(line, sizeof line, "ERROR: exception escaping %s, answered as a failure: %s", method, what);
    try {
        gHostCallLog.load(std::memory_order_acquire)(line, thread);
    } catch (...) {
        // The log failed: standard error still gets the line, except on the audio thread.
        if (thread != EHostCallThread::audio)
            logToStandardError(line, thread);
    }
}

} // namespace Steinberg
