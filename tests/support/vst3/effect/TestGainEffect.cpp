// The test effect module: a gain with a fixed delay, written on the SDK layer alone, so
// hosts, the loader and the SDK classes can be tested before the product can be
// instantiated. What it does is described in TestGainEffect.h.

#include "support/vst3/effect/TestGainEffect.h"

#include "SDK/ModuleEntry.h"
#include "SDK/PluginFactory.h"
#include "SDK/SingleComponentEffect.h"
#include "SDK/TextFields.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace {

using namespace Steinberg;
using namespace Steinberg::Vst;
namespace effect = zek::test::gaineffect;

class GainParameter : public Parameter
{
public:
    GainParameter() : Parameter(u"Gain", effect::kGainTag, u"x", effect::kGainDefault) { setPrecision(3); }

    ParamValue toPlain(ParamValue valueNormalized) const override { return 2.0 * valueNormalized; }
    ParamValue toNormalized(ParamValue plainValue) const override { return plainValue / 2.0; }
};

class TestGainEffect : public SingleComponentEffect
{
public:
    static FUnknown* create(void*) { return static_cast<IAudioProcessor*>(new TestGainEffect); }

    tresult initialize(FUnknown* context) override
    {
        const tresult result = SingleComponentEffect::initialize(context);
        if (result != kResultOk)
            return result;
        addAudioInput(u"Audio In", SpeakerArr::kStereo);
        addAudioOutput(u"Audio Out", SpeakerArr::kStereo);
        mGain = parameters.addParameter(new GainParameter);
        return kResultOk;
    }

    tresult setBusArrangements(SpeakerArrangement* inputs, int32 numIns, SpeakerArrangement* outputs,
                               int32 numOuts) override
    {
        if (numIns != 1 || numOuts != 1 || !inputs || !outputs || inputs[0] != outputs[0] ||
            (inputs[0] != SpeakerArr::kMono && inputs[0] != SpeakerArr::kStereo))
            return kResultFalse;
        return SingleComponentEffect::setBusArrangements(inputs, numIns, outputs, numOuts);
    }

    tresult canProcessSampleSize(int32 size) override
    {
        return size == kSample32 || size == kSample64 ? kResultTrue : kResultFalse;
    }

    // The state: the gain's normalised value as 8 bytes; anything else is refused.
    tresult getState(IBStream* state) override
    {
        if (!state || !mGain)
            return kResultFalse;
        ParamValue value = mGain->getNormalized();
        int32 written = 0;
        return state->write(&value, sizeof value, &written) == kResultOk && written == int32(sizeof value)
                   ? kResultOk
                   : kResultFalse;
    }
    tresult setState(IBStream* state) override
    {
        if (!state || !mGain)
            return kResultFalse;
        ParamValue value = 0.0;
        int32 read = 0;
        if (state->read(&value, sizeof value, &read) != kResultOk || read != int32(sizeof value))
            return kResultFalse;
        mGain->setNormalized(value);
        return kResultOk;
    }

    uint32 getLatencySamples() override { return effect::kLatencySamples; }
    uint32 getTailSamples() override { return effect::kTailSamples; }

    tresult setActive(TBool) override
    {
        for (auto& line : mDelay)
            line.fill(0.0);
        mPosition = 0;
        return kResultOk;
    }

    tresult process(ProcessData* call) override
    {
        if (!call)
            return kInvalidArgument;
        ProcessData& data = *call;
        if (!mGain)
            return kNotInitialized;
        IParamValueQueue* queue = gainQueue(data);
        const int32 points = queue ? queue->getPointCount() : 0;
        int32 next = 0;
        if (data.numSamples > 0 && data.numInputs > 0 && data.numOutputs > 0) {
            if (data.symbolicSampleSize == kSample64)
                run<Sample64>(data, queue, points, next, [](AudioBusBuffers& bus) { return bus.channelBuffers64; });
            else
                run<Sample32>(data, queue, points, next, [](AudioBusBuffers& bus) { return bus.channelBuffers32; });
        }
        for (; next < points; ++next)
            applyPoint(queue, next);
        return kResultOk;
    }

private:
    IParamValueQueue* gainQueue(ProcessData& data)
    {
        IParameterChanges* changes = data.inputParameterChanges;
        const int32 count = changes ? changes->getParameterCount() : 0;
        for (int32 i = 0; i < count; ++i) {
            IParamValueQueue* queue = changes->getParameterData(i);
            if (queue && queue->getParameterId() == effect::kGainTag)
                return queue;
        }
        return nullptr;
    }

    void applyPoint(IParamValueQueue* queue, int32 index)
    {
        int32 offset = 0;
        ParamValue value = 0.0;
        if (queue->getPoint(index, offset, value) == kResultOk)
            mGain->setNormalized(value);
    }

    int32 pointOffset(IParamValueQueue* queue, int32 index)
    {
        int32 offset = 0;
        ParamValue value = 0.0;
        return queue->getPoint(index, offset, value) == kResultOk ? offset : 0;
    }

    template <class Sample, class Channels>
    void run(ProcessData& data, IParamValueQueue* queue, int32 points, int32& next, Channels channelsOf)
    {
        AudioBusBuffers& in = data.inputs[0];
        AudioBusBuffers& out = data.outputs[0];
        Sample** inputs = channelsOf(in);
        Sample** outputs = channelsOf(out);
        const int32 channels = std::min<int32>(out.numChannels, int32(mDelay.size()));
        for (int32 i = 0; i < data.numSamples; ++i) {
            while (next < points && pointOffset(queue, next) <= i)
                applyPoint(queue, next++);
            const Sample gain = Sample(mGain->toPlain(mGain->getNormalized()));
            for (int32 c = 0; c < channels; ++c) {
                const Sample x = c < in.numChannels && inputs && inputs[c] ? inputs[c][i] : Sample(0);
                double& slot = mDelay[size_t(c)][mPosition];
                const Sample delayed = Sample(slot);
                slot = double(x * gain);
                if (outputs && outputs[c])
                    outputs[c][i] = delayed;
            }
            mPosition = (mPosition + 1) % effect::kLatencySamples;
        }
        for (int32 c = channels; c < out.numChannels; ++c) {
            if (outputs && outputs[c])
                std::fill(outputs[c], outputs[c] + data.numSamples, Sample(0));
        }
        out.silenceFlags = 0;
    }

    Parameter* mGain = nullptr;
    std::array<std::array<double, effect::kLatencySamples>, 2> mDelay{};
    size_t mPosition = 0;
};

} // namespace

bool ModuleEntry(void*)
{
    return true;
}

bool ModuleExit()
{
    return true;
}

IPluginFactory* GetPluginFactory()
{
    if (gPluginFactory) {
        gPluginFactory->addRef();
        return gPluginFactory;
    }
    PFactoryInfo factoryInfo{};
    copyText(factoryInfo.vendor, effect::kVendor);
    factoryInfo.flags = PFactoryInfo::kUnicode;
    gPluginFactory = new CPluginFactory(factoryInfo);

    PClassInfo2 classInfo{};
    std::memcpy(classInfo.cid, effect::kClassId, sizeof(TUID));
    classInfo.cardinality = PClassInfo::kManyInstances;
    copyText(classInfo.category, kVstAudioEffectClass);
    copyText(classInfo.name, effect::kClassName);
    copyText(classInfo.subCategories, effect::kSubCategories);
    copyText(classInfo.vendor, effect::kVendor);
    copyText(classInfo.version, effect::kVersion);
    copyText(classInfo.sdkVersion, kVstVersionString);
    gPluginFactory->registerClass(&classInfo, &TestGainEffect::create);
    return gPluginFactory;
}
