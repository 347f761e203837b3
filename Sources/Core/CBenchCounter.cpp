/*
 * Keeps a fixed array of tick counters and turns each used one into a line of text for the
 * console. reportAll drives report, which skips unused counters and passes the others through
 * formatReport.
 */
#include "Core/CBenchCounter.h"

#include "Core/CConsole.h"

#include <cassert>
#include <cstdio>

namespace zek {

namespace {

CBenchCounter gCounters[CBenchCounter::kCount];

constexpr int kReportBufferSize = 1024;

} // namespace

CBenchCounter& CBenchCounter::counter(int number)
{
    assert(number >= 0 && number < kCount);
    return gCounters[number];
}

// Divides by calls, so calls must not be zero; report checks that first.
void CBenchCounter::formatReport(int number, char* buffer, size_t size) const
{
    // The counts are unsigned 64-bit; they reach double as such.
    const double callCount = double(calls);
    const double ticks = double(totalTicks);
    // For example, 7,000,000 ticks are 0.002 s, or 2 msec; over 4 calls that gives 0.5 ms/call.
    const double milliseconds = ticks / kTicksPerSecond * 1000.0;
    std::snprintf(buffer, size,
                  "BENCH %i: %6.1f msec, %7.0f calls, %.8f ms/call, %4.0f tk/call, peak %4.0f tk",
                  number, milliseconds, callCount, milliseconds / callCount, ticks / callCount,
                  double(peakTicks));
}

void CBenchCounter::report(int number) const
{
    if (calls == 0)
        return;
    char buffer[kReportBufferSize];
    formatReport(number, buffer, sizeof buffer);
    CConsole::printLine(buffer, true);
}

void CBenchCounter::zeroAll()
{
    for (CBenchCounter& c : gCounters)
        c = CBenchCounter();
}

void CBenchCounter::reportAll()
{
    for (int number = kCount - 1; number >= 0; --number)
        gCounters[number].report(number);
    // Clearing after printing keeps a second reportAll from repeating the same lines.
    zeroAll();
}

} // namespace zek
