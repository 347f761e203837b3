#include "SDK/HostCallGuard.h"

#include <atomic>
#include <cstdio>
#include <exception>

namespace Steinberg {

namespace {

void logToStandardError(const char* line)
{
    std::fprintf(stderr, "%s\n", line);
}

std::atomic<HostCallLogFunction> gHostCallLog{&logToStandardError};

} // namespace

void setHostCallLog(HostCallLogFunction log) noexcept
{
    gHostCallLog.store(log ? log : &logToStandardError, std::memory_order_release);
}

void logEscapedException(const char* method) noexcept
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
    gHostCallLog.load(std::memory_order_acquire)(line);
}

} // namespace Steinberg
