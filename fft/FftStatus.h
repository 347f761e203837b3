#pragma once
// Status codes of the FFT engine. Every operation returns one as a signed 32-bit value:
// 0 for success, negative for a failed call. The positive values come only from the CPU
// functions and report what detection could not establish; the level, masks and cache
// size still receive their fallback values then.

#include <cstdint>

namespace zek {

enum : int32_t {
    kFftOk = 0,
    kFftBadLength = -6,     // a length below 1
    kFftNullPointer = -8,   // a null pointer argument
    kFftNoMemory = -9,      // the work buffer could not be allocated
    kFftBadOrder = -15,     // order below 0 or above 28
    kFftBadFlag = -16,      // scaling flag not 1, 2, 4 or 8
    kFftNotRealSpec = -17,  // the set-up record's id is not 9

    kCpuNotPreferredVendor = 20,  // level fixed, but the vendor is not "GenuineIntel"
    kCpuUnknownType = 21,         // CPU-type code not in the list
    kCpuNotSupported = 36,        // no detection, no level above 0, or no cache query
    kCpuNoCacheSize = 37,         // no cache size could be found
};

} // namespace zek
