#pragma once
// AudioWrapperVST3TreeTest: an instance of the VST3 class on the shared tree of the
// test's markup (support/AudioWrapperRig.h), hosted in process: the host's ledger and
// application, the parameter queues it hands over (held until the test lets them go),
// the instance. One thread unless the test says otherwise.

#include "Audio/VST/CAudioWrapperVST3.h"
#include "support/AudioWrapperRig.h"
#include "support/AudioWrapperVST3Instance.h"
#include "support/vst3/ParameterChanges.h"
#include "tools/vst3host/HostApplication.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace zek::test {

class AudioWrapperVST3TreeTest : public AudioWrapperTreeTest
{
protected:
    void releaseInstance() override { effect.reset(); }
    // A new instance on the loaded tree, initialised by the host and processing.
    void startProcessing()
    {
        effect = std::make_unique<CEffect>();
        startProcessing(instance());
    }
    // The instance initialised by the host and processing in real time, 64-bit, blocks of
    // up to 4096 samples at 48 kHz.
    void startProcessing(Steinberg::Vst::CAudioWrapperVST3& one)
    {
        ASSERT_EQ(one.initialize(reinterpret_cast<Steinberg::FUnknown*>(application->context())),
                  Steinberg::kResultOk);
        Steinberg::Vst::ProcessSetup setup{Steinberg::Vst::kRealtime, Steinberg::Vst::kSample64, 4096, 48000.0};
        ASSERT_EQ(one.setupProcessing(setup), Steinberg::kResultOk);
        ASSERT_EQ(one.setProcessing(true), Steinberg::kResultOk);
    }
    Steinberg::Vst::CAudioWrapperVST3& instance() { return **effect; }
    // The host's queues for one block, held until the test clears held.
    Steinberg::Vst::IParameterChanges* changes(const std::vector<CParameterChanges::Queue>& queues)
    {
        held.push_back(vst3host::makeHostObject<CParameterChanges>(ledger, queues));
        return reinterpret_cast<Steinberg::Vst::IParameterChanges*>(held.back()->changes());
    }

    vst3host::CHostObjectLedger ledger;  // before the host objects and the instance
    vst3host::CHostRef<vst3host::CHostApplication> application =
        vst3host::makeHostObject<vst3host::CHostApplication>(ledger, "in-process host");
    std::vector<vst3host::CHostRef<CParameterChanges>> held;
    std::unique_ptr<CEffect> effect;
};

} // namespace zek::test
