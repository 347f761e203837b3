// The baseline width of the direct-form dot products, and the choice of width.

#include "Audio/Filters/DirectConvolutionKernels.h"

#include "fft/Cpu.h"

#define DIRECT_CONVOLVE_NAME directConvolveBaseline
#define DIRECT_CONVOLVE_PAIRS_NAME directConvolvePairsBaseline
#include "Audio/Filters/DirectConvolutionKernelsBody.inl"

namespace zek {

DirectConvolveFunction directConvolveForThisProcessor() noexcept
{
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
