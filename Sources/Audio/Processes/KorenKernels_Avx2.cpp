// The AVX2 width of the triode stage's kernels. Built with -mavx2 -ffp-contract=off
// (Sources/Audio/CMakeLists.txt); called only where the processor runs AVX2. Nothing here
// is inline code that another file could share.

#include "Audio/Processes/KorenKernels.h"

#include <immintrin.h>

// glibc's vector maths library, AVX2 variants of the vector function ABI.
extern "C" __m256d _ZGVdN4v_exp(__m256d x);
extern "C" __m256d _ZGVdN4v_log(__m256d x);

namespace {

template <__m256d (*Function)(__m256d)>
void apply(double* values, int32_t count) noexcept
{
    int32_t n = 0;
    for (; n + 4 <= count; n += 4)
        _mm256_storeu_pd(values + n, Function(_mm256_loadu_pd(values + n)));
    if (n == count)
        return;
    // The last one to three values in lanes of their own; the others hold 1, harmless to
    // both functions.
    alignas(32) double lanes[4] = {1.0, 1.0, 1.0, 1.0};
    for (int32_t i = 0; n + i < count; ++i)
        lanes[i] = values[n + i];
    _mm256_store_pd(lanes, Function(_mm256_load_pd(lanes)));
    for (int32_t i = 0; n + i < count; ++i)
        values[n + i] = lanes[i];
}

void vectorExp(double* values, int32_t count) noexcept
{
    apply<_ZGVdN4v_exp>(values, count);
}

void vectorLog(double* values, int32_t count) noexcept
{
    apply<_ZGVdN4v_log>(values, count);
}

} // namespace

#define ZEK_KOREN_KERNELS kKorenAvx2
#include "Audio/Processes/KorenKernelsBody.inl"
