// CAudioParamRegistry: the default preset (the reset values a whole-plug-in reset
// returns to) and the shadow preset of the A/B comparison.

#include "Audio/CAudioParamRegistry.h"

#include "Audio/CAudioParamCollector.h"
#include "Audio/CAudioParamInfo.h"
#include "Audio/CAudioParamUndo.h"
#include "Audio/CAudioRoutingInfoProvider.h"
#include "Core/CErrorList.h"

#include <memory>
#include <utility>

namespace zek {

void CAudioParamRegistry::setDefaultPreset(CInputStream& stream)
{
    if (!mMaster)
        return;
    CAudioPreset preset;
    if (CErrorList* error = preset.load(stream)) {
        CErrorList::release(error);
        return;
    }
    CAudioParamRegistryHold hold(*mCollector, mMutex);
    printError(applyPresetData(preset.entries(), true, false, CAudioParamChangeContext(), -1, -1, false));
    hold.release();
}

void CAudioParamRegistry::activateDefaultPreset()
{
    if (!mMaster)
        return;
    std::unique_ptr<CAudioParamUndoData> step = makeUndoStep("Master reset");
    std::unique_ptr<CAudioParamChangeList> list = std::make_unique<CAudioParamChangeList>();
    CAudioParamChangeContext context;
    context.undoStep = step.get();
    context.audioChangeList = list.get();
    // The listener updates wait until the binding mutex is released: one of them (the
    // name listener's) takes the registry mutex, which comes before the binding mutex.
    CAudioParamRegistryHold batch(*mCollector, mBindMutex);
    // Bindings announced since the last walk of the map would otherwise be missed.
    flushPendingBinds();
    auto reset = [&](CAudioParam* param) {
        CAudioParamLock lock(param, nullptr);
        param->resetValues(-1, -1, &lock, context, false);
        lock.release();
    };
    for (auto* node = mBound.first(); node; node = mBound.next(node)) {
        const CAudioParamInfo* info = node->value->info();
        if (info && info->isStorable())
            reset(node->value);
    }
    if (mPresetNameParam)
        reset(mPresetNameParam);
    if (mRoutingProvider)
        mRoutingProvider->refreshRouting(context.undoStep, context.audioChangeList);
    CAudioParamChangeList* posted = list.release();
    mCollector->postAudioChanges(posted);
    list.reset(posted);
    batch.release();
    submitUndoStep(std::move(step));
}

void CAudioParamRegistry::updateShadowPreset()
{
    CAudioParamRegistryHold hold(*mCollector, mMutex);
    if (!mShadowPreset)
        mShadowPreset = std::make_unique<CAudioPreset>();
    capturePreset(*mShadowPreset, -1);
    if (mUndo) {
        platform::CRecursiveMutexGuard undoGuard(mUndo->mutex());
        const CAudioParamUndoHistory* history = mUndo->history();
        mShadowHistory = history ? history->clone() : nullptr;
    }
    hold.release();
}

void CAudioParamRegistry::exchangeShadowPreset()
{
    CAudioParamRegistryHold hold(*mCollector, mMutex);
    if (!mShadowPreset)
        updateShadowPreset();
    auto current = std::make_unique<CAudioPreset>();
    capturePreset(*current, -1);
    printError(applyPreset(*mShadowPreset, nullptr, false, -1));
    if (mUndo) {
        platform::CRecursiveMutexGuard undoGuard(mUndo->mutex());
        mShadowHistory = mUndo->exchangeHistory(std::move(mShadowHistory));
        mUndo->onHistoryChanged();
    }
    mShadowPreset = std::move(current);
    hold.release();
}

} // namespace zek
