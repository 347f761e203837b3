#include "Audio/Processes/CModInterpolator.h"

#include "Audio/CAudioBufferPool.h"

namespace zek {

double* CModInterpolator::processChannel(int32_t, const double* in, int32_t n) noexcept
{
    double* out = bufferPool()->alloc(size_t(2 * n) * sizeof(double));
    for (int32_t i = 0; i < n; ++i) {
        out[2 * i] = 2.0 * in[i];
        out[2 * i + 1] = 0.0;
    }
    return out;
}

CObject* CModInterpolatorDef::create()
{
    return new CModInterpolatorDef();
}

CAudioProcessBase* CModInterpolatorDef::createProcess()
{
    return new CModInterpolator();
}

} // namespace zek
