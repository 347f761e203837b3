#pragma once
// CFlushToZeroGuard: flush-to-zero and denormals-are-zero for the life of a scope, so
// that the graph's arithmetic never slows down on denormal numbers. The constructor
// reads the floating-point control word (MXCSR) and sets both bits (mask 0x8040) when
// they are not both set; the destructor writes the word read back, also when the scope
// is left by an exception. The host's own mode is thus the same after every call into
// the plug-in as before it.
//
// Threads: the control word belongs to the calling thread; construct and destroy the
// guard on the same thread. No allocation, no lock: audio thread safe.

#include <cstdint>

namespace zek {

class CFlushToZeroGuard
{
public:
    // Flush-to-zero (bit 15) and denormals-are-zero (bit 6).
    static constexpr uint32_t kMask = 0x8040;

    CFlushToZeroGuard() noexcept;
    ~CFlushToZeroGuard();
    CFlushToZeroGuard(const CFlushToZeroGuard&) = delete;
    CFlushToZeroGuard& operator=(const CFlushToZeroGuard&) = delete;

    // The control word of the calling thread.
    static uint32_t controlWord() noexcept;
    static void setControlWord(uint32_t word) noexcept;

private:
    uint32_t mSaved;
};

} // namespace zek
