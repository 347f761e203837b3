#pragma once
// CBenchCounter: the framework's ten timing counters. Each record holds the number of
// calls, the total ticks and the largest ticks of one call; at unload every counter
// that counted calls prints one "BENCH" line through CConsole::printLine, the tenth
// counter first. Ticks are read at a fixed rate of 3.5e9 per second.
//
// The records are zeroed by the start-up order (item 5) and reported by its exit
// handler. Nothing in the product counts into them; whoever does guards the record
// (no lock, no atomics).

#include <cstddef>
#include <cstdint>

namespace zek {

struct CBenchCounter
{
    static constexpr int kCount = 10;
    static constexpr double kTicksPerSecond = 3.5e9;

    uint64_t calls = 0;
    uint64_t totalTicks = 0;
    uint64_t peakTicks = 0;

    // Counter 0 to 9 of the process-wide table.
    static CBenchCounter& counter(int number);

    // "BENCH %i: %6.1f msec, %7.0f calls, %.8f ms/call, %4.0f tk/call, peak %4.0f tk"
    // with the counter's number, its milliseconds, calls, milliseconds per call, ticks
    // per call and peak ticks, written into buffer (cut to size - 1 characters).
    void formatReport(int number, char* buffer, size_t size) const;
    // Prints the report line when calls is not zero; nothing otherwise.
    void report(int number) const;

    // Start-up: every record zeroed. Unload: the report of every counter, the tenth
    // first, then every record zeroed. Loading thread only.
    static void zeroAll();
    static void reportAll();
};

} // namespace zek
