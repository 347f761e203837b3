// The baseline width of the direct-form dot products, and the choice of width.

#include "Audio/Filters/DirectConvolutionKernels.h"

#include "fft/Cpu.h"

#include <cstring>

// The included body is compiled here under these two names, and in the AVX2 file under its own.
#define DIRECT_CONVOLVE_NAME directConvolveBaseline
#define DIRECT_CONVOLVE_PAIRS_NAME directConvolvePairsBaseline
#include "Audio/Filters/DirectConvolutionKernelsBody.inl"

namespace zek {

void takeEveryOther(const double* in, uint32_t count, double* out) noexcept
{
    typedef double Pair __attribute__((vector_size(16)));
    uint32_t k = 0;
    // Strictly less, because a pair step also loads in[2k + 3]. With count = 4 the step at k = 2
    // would read in[7], past the last needed in[6], so the single loop takes elements 2 and 3.
    for (; k + 2 < count; k += 2) {
        Pair a, b;
        std::memcpy(&a, in + 2 * k, sizeof(a));
        std::memcpy(&b, in + 2 * k + 2, sizeof(b));
        const Pair even = __builtin_shufflevector(a, b, 0, 2);
        std::memcpy(out + k, &even, sizeof(even));
    }
    for (; k < count; ++k)
        out[k] = in[2 * k];
}

DirectConvolveFunction directConvolveForThisProcessor() noexcept
{
    // The static is initialised once, even when threads race; later calls return the stored
    // pointer.
    static const DirectConvolveFunction function = cpuRunsAvx2() ? directConvolveAvx2 : directConvolveBaseline;
    return function;
}

DirectConvolvePairsFunction directConvolvePairsForThisProcessor() noexcept
{
    static const DirectConvolvePairsFunction function =
        cpuRunsAvx2() ? directConvolvePairsAvx2 : directConvolvePairsBaseline;
    return function;
}

} // namespace zek
