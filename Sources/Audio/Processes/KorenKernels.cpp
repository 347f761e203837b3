// The scalar width of the triode stage's kernels, and the processor test. Built with
// -ffp-contract=off (Sources/Audio/CMakeLists.txt).

#include "Audio/Processes/KorenKernels.h"

#include "fft/Cpu.h"

#include <cmath>

namespace zek {

bool korenAvx2Available() noexcept
{
    return cpuRunsAvx2();
}

} // namespace zek

namespace {

void vectorExp(double* values, int32_t count) noexcept
{
    for (int32_t n = 0; n < count; ++n)
        values[n] = std::exp(values[n]);
}

void vectorLog(double* values, int32_t count) noexcept
{
    for (int32_t n = 0; n < count; ++n)
        values[n] = std::log(values[n]);
}

} // namespace

#define ZEK_KOREN_KERNELS kKorenScalar
#include "Audio/Processes/KorenKernelsBody.inl"
