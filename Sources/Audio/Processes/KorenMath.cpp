#include "Audio/Processes/KorenMath.h"

#include "fft/Cpu.h"

#include <cmath>

namespace zek {

bool korenAvx2Available() noexcept
{
    static const bool available = [] {
        uint64_t features = 0;
        if (cpuDetectFeatures(&features) != 1)
            return false;
        const uint64_t needed = kCpuAvx | kCpuOsAvx | kCpuAvx2Bmi;
        return (features & needed) == needed;
    }();
    return available;
}

void korenExpScalar(double* values, int32_t count) noexcept
{
    for (int32_t n = 0; n < count; ++n)
        values[n] = std::exp(values[n]);
}

void korenLogScalar(double* values, int32_t count) noexcept
{
    for (int32_t n = 0; n < count; ++n)
        values[n] = std::log(values[n]);
}

} // namespace zek
