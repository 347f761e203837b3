/*
 * Swaps the thread's SSE control word around a scope; putting it back whole also undoes other
 * changes made inside, such as raised exception flags.
 */
#include "Audio/CFlushToZeroGuard.h"

#include <xmmintrin.h>

namespace zek {

CFlushToZeroGuard::CFlushToZeroGuard() noexcept : mSaved(controlWord())
{
    if ((mSaved & kMask) != kMask)
        setControlWord(mSaved | kMask);
}

CFlushToZeroGuard::~CFlushToZeroGuard()
{
    setControlWord(mSaved);
}

uint32_t CFlushToZeroGuard::controlWord() noexcept
{
    return _mm_getcsr();
}

void CFlushToZeroGuard::setControlWord(uint32_t word) noexcept
{
    _mm_setcsr(word);
}

} // namespace zek
