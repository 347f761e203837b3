#pragma once
// CEffect: an instance of the VST3 class made as the factory makes it, in the test's
// own process; terminated and released with the holder (header only; needs the VST3
// wrapper library).

#include "Audio/VST/CAudioWrapperVST3.h"

namespace zek::test {

class CEffect
{
public:
    CEffect()
        : mEffect(static_cast<Steinberg::Vst::CAudioWrapperVST3*>(static_cast<Steinberg::Vst::IAudioProcessor*>(
              Steinberg::Vst::CAudioWrapperVST3::createInstance(nullptr))))
    {
    }
    ~CEffect()
    {
        mEffect->terminate();
        mEffect->release();
    }
    CEffect(const CEffect&) = delete;
    CEffect& operator=(const CEffect&) = delete;

    Steinberg::Vst::CAudioWrapperVST3* operator->() const { return mEffect; }
    Steinberg::Vst::CAudioWrapperVST3& operator*() const { return *mEffect; }

private:
    Steinberg::Vst::CAudioWrapperVST3* mEffect;
};

} // namespace zek::test
