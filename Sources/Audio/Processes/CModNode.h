#pragma once
// "audio:modNode" (CModNodeDef, CModNode): a junction of the graph. Whatever arrives at
// its input port, combined by the port's rule, goes on to every output link by
// reference: no copy, and rate, channel layout and latency words as they arrived.
//
// Each block (process): prepareBlock (which runs update when the input layout changed),
// then every port channel's buffer gains one reference per output link and is set into
// each link's entry for its channel, with the block length; then releaseBlockBuffers.
// update, on a layout change: the output layout becomes the port's channels (key, group
// and latency unchanged) at the input rate, and every output link receives it, so a new
// layout reaches the links in the block that brings it.
//
// Threads: process and update on the audio thread that runs the graph; no allocation,
// no lock.

#include "Audio/CAudioProcessBase.h"
#include "Audio/CAudioProcessDefBase.h"

namespace zek {

class CModNode : public CAudioProcessBase
{
public:
    void update() override;
    void process() override;
};

class CModNodeDef : public CAudioProcessDefBase
{
public:
    // The create function of "audio:modNode" (common register function).
    static CObject* create();
    CAudioProcessBase* createProcess() override;
};

} // namespace zek
