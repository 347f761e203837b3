/*
 * Writes each sample doubled and followed by a zero into a pool buffer twice as long, which it
 * returns to the caller.
 */
#include "Audio/Processes/CModInterpolator.h"

#include "Audio/CAudioBufferPool.h"

#include <cstring>

namespace zek {

double* CModInterpolator::processChannel(int32_t, const double* in, int32_t n) noexcept
{
    double* out = bufferPool()->alloc(size_t(2 * n) * sizeof(double));
    // Each pair [2 x, 0] as one 16-byte store.
    typedef double Pair __attribute__((vector_size(16)));
    // For n = 2, [3, 5] becomes [6, 0, 10, 0].
    for (int32_t i = 0; i < n; ++i) {
        const Pair pair = {2.0 * in[i], 0.0};
        // memcpy asks no 16-byte alignment of out.
        std::memcpy(out + 2 * i, &pair, sizeof(pair));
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
