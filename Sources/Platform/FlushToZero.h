#pragma once
// Flush-to-zero and denormals-are-zero for the audio path: arithmetic that would produce
// or read a denormal number gives zero instead, so recursive filters that decay towards
// silence never fall onto the processor's slow path.
//
// CFlushToZeroGuard sets both modes for its scope: the constructor reads the calling
// thread's floating-point control word (MXCSR) and, when the two bits (kMask 0x8040:
// flush-to-zero bit 15, denormals-are-zero bit 6) are not both set, sets them; the
// destructor writes back the word it read, also when the scope is left by an
// exception. The host's own mode is the same after every call into the plug-in as
// before it.
//
// Threads: the control word belongs to the calling thread; construct and destroy a guard
// on the same thread. No allocation, no lock, no system call: audio-thread safe.

#include <cstdint>

namespace zek::platform {

class CFlushToZeroGuard
{
public:
    static constexpr uint32_t kMask = 0x8040;

    CFlushToZeroGuard() noexcept;
    ~CFlushToZeroGuard();
    CFlushToZeroGuard(const CFlushToZeroGuard&) = delete;
    CFlushToZeroGuard& operator=(const CFlushToZeroGuard&) = delete;

    // The calling thread's control word, and writing it.
    static uint32_t controlWord() noexcept;
    static void setControlWord(uint32_t word) noexcept;

private:
    uint32_t mSaved;
};

} // namespace zek::platform
