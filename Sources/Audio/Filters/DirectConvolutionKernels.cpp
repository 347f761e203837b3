// The baseline width of the direct-form dot products, and the choice of width.

#include "Audio/Filters/DirectConvolutionKernels.h"

#include "fft/Cpu.h"

#define DIRECT_CONVOLVE_NAME directConvolveBaseline
#include "Audio/Filters/DirectConvolutionKernelsBody.inl"

namespace zek {

DirectConvolveFunction directConvolveForThisProcessor() noexcept
{
    static const DirectConvolveFunction function = cpuRunsAvx2() ? directConvolveAvx2 : directConvolveBaseline;
    return function;
}

} // namespace zek
