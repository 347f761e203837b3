#include "Audio/Processes/CModOutput.h"

#include "Audio/CAudioEnv.h"
#include "Audio/CAudioProcessContext.h"

#include <algorithm>

namespace zek {

void CModOutput::update()
{
    if (layoutChanged() && context() && context()->env)
        context()->env->latency = inputLatency();
}

void CModOutput::writeHost(void* const* host, int32_t c, int32_t from, const double* source, int32_t n) noexcept
{
    if (!host || n <= 0)
        return;
    if (mHostInterleaved && mHostChannels > 1) {
        const int32_t stride = mHostChannels;
        if (!host[0])
            return;
        if (mHost64) {
            double* out = static_cast<double*>(host[0]);
            for (int32_t i = 0; i < n; ++i)
                out[int64_t(from + i) * stride + c] = source ? source[i] : 0.0;
        } else {
            float* out = static_cast<float*>(host[0]);
            for (int32_t i = 0; i < n; ++i)
                out[int64_t(from + i) * stride + c] = source ? float(source[i]) : 0.0f;
        }
        return;
    }
    if (!host[c])
        return;
    if (mHost64) {
        double* out = static_cast<double*>(host[c]) + from;
        for (int32_t i = 0; i < n; ++i)
            out[i] = source ? source[i] : 0.0;
    } else {
        float* out = static_cast<float*>(host[c]) + from;
        for (int32_t i = 0; i < n; ++i)
            out[i] = source ? float(source[i]) : 0.0f;
    }
}

void CModOutput::writeHostOutputs(void* const* host, int32_t length, int32_t offset) noexcept
{
    int32_t written[kMaxOutputChannels] = {};
    const int32_t channels = std::min(mHostChannels, int32_t(kMaxOutputChannels));
    prepareBlock();
    if (const CAudioProcessPort* port = mainPort()) {
        for (int32_t i = 0; i < port->channelCount; ++i) {
            const int32_t c = port->channels[i].key;
            if (c < 0 || c >= channels)
                continue;
            const int32_t n = std::min(length - written[c], blockLength());
            const CAudioProcessChannel* channel = port->channelPointers[i];
            if (n <= 0 || !channel || !channel->buffer)
                continue;
            writeHost(host, c, offset + written[c], channel->buffer, n);
            written[c] += n;
        }
    }
    releaseBlockBuffers();
    for (int32_t c = 0; c < channels; ++c)
        writeHost(host, c, offset + written[c], nullptr, length - written[c]);
}

CObject* CModOutputDef::create()
{
    return new CModOutputDef();
}

CAudioProcessBase* CModOutputDef::createProcess()
{
    return new CModOutput();
}

} // namespace zek
