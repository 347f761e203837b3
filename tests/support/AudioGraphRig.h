#pragma once
// Processes of the tests' own for the processing graph, and a small running graph, for
// the graph's tests and its benchmark (header only; needs zek_audio):
//  - CTestLeaf: a leaf that keeps the sender's side of a link: every block it puts into
//    every channel of each of its output links a pooled buffer holding one reference
//    for that link, and the link's block length. A leaf without arriving links is a
//    source (its signal, block length from the test); one with links runs prepareBlock,
//    sends gain x its input channel of the same number delayed by its own delay, and
//    releases its inputs. It can record what arrives at its main port.
//  - CTestComposite: a pass-through composite: prepareBlock, releaseBlockBuffers, then
//    its children in order.
//  - CTestHostLink: the host wrapper's link into a root (one channel per host channel,
//    latency 0, group 0 or the group given per channel).
//  - CSmallGraph: host link -> root composite, forwarding to an early leaf (gain 0.25,
//    latency 0) and a late one (gain 0.75, its own 10-sample delay, latency 10), both
//    sending into a receiver that sums them: the receiver's input is the host input
//    delayed by 10 samples.

#include "Audio/CAudioBufferPool.h"
#include "Audio/CAudioProcessBase.h"
#include "Audio/CAudioProcessContext.h"
#include "Core/CString.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace zek::test {

class CTestLeaf : public CAudioProcessBase
{
public:
    struct Output
    {
        int32_t key;  // output form: channel + 16 x output index
        int32_t group;
        int32_t latency;
    };

    // The output layout: set before wiring, or followed by resendLayout.
    void setOutputs(const std::vector<Output>& outputs, double rate)
    {
        std::vector<CAudioProcessChannel> records;
        for (const Output& o : outputs) {
            CAudioProcessChannel record;
            record.key = o.key;
            record.group = o.group;
            record.latency = o.latency;
            records.push_back(record);
        }
        setOutputLayout(records.data(), int32_t(records.size()), rate);
        mHistory.assign(records.size(), std::vector<double>(size_t(mOwnDelay), 0.0));
    }
    // Gives every output link the present layout, as a sender whose layout changed.
    void resendLayout()
    {
        for (int32_t i = 0; i < outputConnectionCount(); ++i)
            outputLink(i)->setChannelLayout(outputLayout(), outputChannelCount(), outputSampleRate());
    }
    void setOwnDelay(int32_t samples)
    {
        mOwnDelay = samples;
        mHistory.assign(size_t(outputChannelCount()), std::vector<double>(size_t(samples), 0.0));
        mHistoryAt = 0;
    }

    // Sources: sample t of output channel j (by position in the layout).
    std::function<double(int32_t channel, int64_t t)> signal;
    int32_t sourceBlockLength = 512;
    // Processors: gain on the input.
    double gain = 1.0;
    // Called after prepareBlock, before the outputs are made.
    std::function<void(CTestLeaf&)> onInputs;
    // Appends every block of the main port's channels to received (by channel number).
    bool record = false;
    std::vector<double> received[CAudioProcessPort::kMaxChannels];
    int32_t updates = 0;
    bool layoutChangedInUpdate = false;

    // The own delay forgets its past, as a process's lines do.
    void reset() override
    {
        CAudioProcessBase::reset();
        for (std::vector<double>& channel : mHistory)
            std::fill(channel.begin(), channel.end(), 0.0);
    }

    void update() override
    {
        ++updates;
        layoutChangedInUpdate = layoutChanged();
    }

    void process() override
    {
        const bool hasInputs = inputLinks()[0] != nullptr;
        int32_t n = sourceBlockLength;
        if (hasInputs) {
            prepareBlock();
            n = blockLength();
        }
        if (onInputs)
            onInputs(*this);
        CAudioProcessPort* port = mainPort();
        if (record && hasInputs) {
            for (int32_t c = 0; c < port->channelCount; ++c) {
                const double* samples = port->channelPointers[c]->buffer;
                received[port->channels[c].key].insert(received[port->channels[c].key].end(), samples, samples + n);
            }
        }
        for (int32_t j = 0; j < outputChannelCount(); ++j) {
            const int32_t key = outputLayout()[j].key;
            double* out = bufferPool()->alloc(size_t(n) * sizeof(double));
            if (signal) {
                for (int32_t i = 0; i < n; ++i)
                    out[i] = signal(j, mTime + i);
            } else {
                processInput(j, inputOf(key & 15), out, n);
            }
            for (int32_t i = 0; i < outputConnectionCount(); ++i) {
                if (i > 0)
                    CAudioBufferPool::addRef(out);
                outputLink(i)->keyTable[key]->buffer = out;
                outputLink(i)->blockLength = n;
            }
            if (outputConnectionCount() == 0)
                CAudioBufferPool::release(out);
        }
        mTime += n;
        if (mOwnDelay > 0)
            mHistoryAt = int32_t((mHistoryAt + n) % mOwnDelay);
        if (hasInputs)
            releaseBlockBuffers();
    }

private:
    const double* inputOf(int32_t channelNumber) const
    {
        const CAudioProcessPort* port = mainPort();
        for (int32_t c = 0; c < port->channelCount; ++c) {
            if (port->channels[c].key == channelNumber)
                return port->channelPointers[c]->buffer;
        }
        return nullptr;
    }

    void processInput(int32_t j, const double* in, double* out, int32_t n)
    {
        if (mOwnDelay == 0) {
            for (int32_t i = 0; i < n; ++i)
                out[i] = in ? gain * in[i] : 0.0;
            return;
        }
        double* ring = mHistory[size_t(j)].data();
        int32_t at = mHistoryAt;
        for (int32_t i = 0; i < n; ++i) {
            out[i] = ring[at];
            ring[at] = in ? gain * in[i] : 0.0;
            at = at + 1 == mOwnDelay ? 0 : at + 1;
        }
    }

    int64_t mTime = 0;
    int32_t mOwnDelay = 0;
    std::vector<std::vector<double>> mHistory;
    int32_t mHistoryAt = 0;
};

class CTestComposite : public CAudioProcessBase
{
public:
    CTestComposite() { setLeaf(false); }

    // Run in this order after the composite's own inputs; not owned.
    std::vector<CAudioProcessBase*> children;

    void process() override
    {
        prepareBlock();
        releaseBlockBuffers();
        for (CAudioProcessBase* child : children)
            child->process();
    }
};

class CTestHostLink
{
public:
    CTestHostLink(CAudioProcessBase* root, int32_t channels, double rate, const int32_t* groups = nullptr)
        : mChannels(channels)
    {
        link = root->addPortLink(0, 0);
        CAudioProcessChannel records[CAudioProcessPort::kMaxChannels];
        for (int32_t c = 0; c < channels; ++c) {
            records[c].key = c;
            records[c].group = groups ? groups[c] : 0;
            records[c].latency = 0;
        }
        link->setChannelLayout(records, channels, rate);
    }

    // One block of each channel's samples from input[c] + offset.
    void send(CAudioBufferPool& pool, const double* const* input, int64_t offset, int32_t n)
    {
        for (int32_t c = 0; c < mChannels; ++c) {
            double* buffer = pool.alloc(size_t(n) * sizeof(double));
            for (int32_t i = 0; i < n; ++i)
                buffer[i] = input[c][offset + i];
            link->keyTable[c]->buffer = buffer;
        }
        link->blockLength = n;
    }

    CAudioProcessLink* link = nullptr;

private:
    int32_t mChannels;
};

class CSmallGraph
{
public:
    static constexpr int32_t kLateLatency = 10;

    CSmallGraph(int32_t channels, double rate)
        : root(std::make_unique<CTestComposite>()), early(std::make_unique<CTestLeaf>()),
          late(std::make_unique<CTestLeaf>()), receiver(std::make_unique<CTestLeaf>())
    {
        context.pools = &pools;
        identify(root.get(), rootName);
        identify(early.get(), earlyName);
        identify(late.get(), lateName);
        identify(receiver.get(), receiverName);

        host = std::make_unique<CTestHostLink>(root.get(), channels, rate);
        setLayout(*early, channels, rate, 0);
        early->gain = 0.25;
        setLayout(*late, channels, rate, kLateLatency);
        late->gain = 0.75;
        late->setOwnDelay(kLateLatency);

        root->connectPort(0, early.get(), 0);
        root->connectPort(0, late.get(), 0);
        early->addInput(receiver.get(), 0, 0);
        late->addInput(receiver.get(), 0, 0);
        root->children = {early.get(), late.get(), receiver.get()};
    }

    CAudioBufferPool& pool() { return pools.pool(0); }

    void runBlock(const double* const* input, int64_t offset, int32_t n)
    {
        host->send(pool(), input, offset, n);
        root->process();
    }

    // Names and pools outlive the processes (ring blocks go back to the pools).
    const CString rootName{"plugin.modMain"};
    const CString earlyName{"plugin.modMain.early"};
    const CString lateName{"plugin.modMain.late"};
    const CString receiverName{"plugin.modMain.receiver"};
    CAudioBufferPoolTable pools;
    CAudioProcessContext context;
    std::unique_ptr<CTestComposite> root;
    std::unique_ptr<CTestLeaf> early;
    std::unique_ptr<CTestLeaf> late;
    std::unique_ptr<CTestLeaf> receiver;
    std::unique_ptr<CTestHostLink> host;

private:
    void identify(CAudioProcessBase* process, const CString& name)
    {
        process->setIdentity(&name, nullptr, &context, 0, false, 0, &pools.pool(0));
    }

    static void setLayout(CTestLeaf& leaf, int32_t channels, double rate, int32_t latency)
    {
        std::vector<CTestLeaf::Output> outputs;
        for (int32_t c = 0; c < channels; ++c)
            outputs.push_back({c, 0, latency});
        leaf.setOutputs(outputs, rate);
    }
};

} // namespace zek::test
