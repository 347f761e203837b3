#include "Audio/Processes/CModNode.h"

#include "Audio/CAudioBufferPool.h"

namespace zek {

void CModNode::update()
{
    if (!layoutChanged())
        return;
    const CAudioProcessPort* port = mainPort();
    setOutputLayout(port->channels, port->channelCount, inputSampleRate());
    for (int32_t i = 0; i < outputConnectionCount(); ++i)
        outputLink(i)->setChannelLayout(outputLayout(), outputChannelCount(), outputSampleRate());
}

void CModNode::process()
{
    if (!inputLinks()[0])
        return;
    prepareBlock();
    const CAudioProcessPort* port = mainPort();
    const int32_t links = outputConnectionCount();
    for (int32_t c = 0; c < port->channelCount && links > 0; ++c) {
        double* buffer = port->channelPointers[c]->buffer;
        CAudioBufferPool::header(buffer).refCount += uint32_t(links);
        const int32_t key = port->channels[c].key;
        for (int32_t i = 0; i < links; ++i)
            outputLink(i)->keyTable[key]->buffer = buffer;
    }
    for (int32_t i = 0; i < links; ++i)
        outputLink(i)->blockLength = blockLength();
    releaseBlockBuffers();
}

CObject* CModNodeDef::create()
{
    return new CModNodeDef();
}

CAudioProcessBase* CModNodeDef::createProcess()
{
    return new CModNode();
}

} // namespace zek
