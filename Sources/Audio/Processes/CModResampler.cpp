#include "Audio/Processes/CModResampler.h"

#include "Audio/Processes/CModDecimator.h"
#include "Audio/Processes/CModFilterFIR.h"
#include "Audio/Processes/ModuleSupport.h"
#include "Core/CErrorList.h"

#include <algorithm>
#include <cstdlib>

namespace zek {

namespace {

// Where the frames of the definition look-ups point, one line per definition.
constexpr const char kInitErrorSource[] = "Sources/Audio/Processes/CModResampler";

struct CStageDefPath
{
    const char* upsampler;
    const char* downsampler;
    int32_t line;
};

constexpr CStageDefPath kStageDefPaths[4] = {
    {"shared::audio.modUpsamplerInterpolator", "shared::audio.modDownsamplerDecimator", 26},
    {"shared::audio.modUpsamplerFilterSteep", "shared::audio.modUpsamplerFilterSteep", 29},
    {"shared::audio.modDownsamplerFilterSteep", "shared::audio.modDownsamplerFilterSteep", 32},
    {"shared::audio.modResamplerFilterSoft", "shared::audio.modResamplerFilterSoft", 35},
};

} // namespace

CModResampler::CModResampler()
{
    setNumbering(true);
}

CErrorList* CModResampler::init()
{
    mIsUpsampler = definition()->getAttrBool("is-upsampler");
    CAudioProcessDefBase** slots[4] = {&mStageDef, &mUpsamplerSteepDef, &mDownsamplerSteepDef, &mSoftDef};
    for (int32_t i = 0; i < 4; ++i) {
        const CStageDefPath& path = kStageDefPaths[i];
        CString text(mIsUpsampler ? path.upsampler : path.downsampler);
        if (CErrorList* error = definition()->findObjectChecked(*slots[i], text))
            return CErrorList::add(error, kInitErrorSource, path.line, name() ? *name() : CString(), CString());
    }
    mDefinitionsFound = true;
    return nullptr;
}

void CModResampler::attachParams()
{
    bindParamByIndex(0, mModeValues, &mModeMask);
    bindParamByIndex(1, mHostModeValues, &mHostModeMask);
}

int32_t CModResampler::wantedStageCount() const noexcept
{
    return stageCountFor(mModeValues, mHostModeValues);
}

int32_t CModResampler::stageCountFor(const CAudioParamStorage* modeValues,
                                     const CAudioParamStorage* hostModeValues) noexcept
{
    const int64_t host = readModuleMode(hostModeValues, 0, 0, 0);
    const int64_t mode = readModuleMode(modeValues, 1, 0, 0);
    const int64_t wanted = mode != 0 && host >= 0 ? 2 * (mode - 1) : 2 * std::llabs(host);
    return int32_t(std::clamp<int64_t>(wanted, 0, kMaxStages));
}

// The filter of a new pair starts at rest: what came before was not its input.
static bool startFilterAtRest(const CModProcessSeq& chain, int32_t position)
{
    if (auto* filter = dynamic_cast<CModFilterFIR*>(chain.stage(position).process))
        filter->startAtRest();
    return true;
}

bool CModResampler::addPair()
{
    const bool first = stageCount() == 0;
    if (mIsUpsampler) {
        if (!insertStage(stageCount(), "modInterpInterp", mStageDef, -1))
            return false;
        if (insertStage(stageCount(), "modFilter", first ? mUpsamplerSteepDef : mSoftDef, -1))
            return startFilterAtRest(*this, stageCount() - 1);
        removeStage(stageCount() - 1);
        return false;
    }
    if (!insertStage(0, "modInterpDecim", mStageDef, -1))
        return false;
    if (insertStage(0, "modFilter", first ? mDownsamplerSteepDef : mSoftDef, -1)) {
        // The filter computes only what its decimator keeps.
        auto* filter = dynamic_cast<CModFilterFIR*>(stage(0).process);
        if (filter)
            filter->setDecimator(dynamic_cast<const CModDecimator*>(stage(1).process));
        return true;
    }
    removeStage(0);
    return false;
}

void CModResampler::reset()
{
    CModProcessSeq::reset();
    for (int32_t position = 0; position < stageCount(); ++position)
        startFilterAtRest(*this, position);
}

void CModResampler::update()
{
    // A resampler whose init failed has no definitions to build from.
    if (!mDefinitionsFound)
        return;
    const int32_t wanted = wantedStageCount();
    if (wanted != mFailedWanted)
        mFailedWanted = -1;
    while (stageCount() > wanted)
        removeStage(mIsUpsampler ? stageCount() - 1 : 0);
    while (stageCount() < wanted && mFailedWanted < 0) {
        if (!addPair())
            mFailedWanted = wanted;
    }
}

CObject* CModResamplerDef::create()
{
    return new CModResamplerDef();
}

CAudioProcessBase* CModResamplerDef::createProcess()
{
    return new CModResampler();
}

} // namespace zek
