// CAudioParamRegistry: the preset engine, which moves values between the bound
// parameters and preset records: applying (to the current values or into the reset
// values), capturing, returning to the defaults, the first application at activation,
// and the selection of an enumerated registry's presets by a selector's value.

#include "Audio/CAudioParamRegistry.h"

#include "Audio/CAudioParamCollector.h"
#include "Audio/CAudioParamInfo.h"
#include "Audio/CAudioRoutingInfoProvider.h"
#include "Core/CDataBuffer.h"
#include "Core/CErrorList.h"
#include "Core/Rounding.h"

#include <memory>

namespace zek {

namespace {

// The change list of an operation: the caller's, or (when the caller gives neither a
// list nor the direct flag) a local one that goes to the audio side in one piece at the
// end.
class COperationChanges
{
public:
    COperationChanges(CAudioParamCollector& collector, const CAudioParamChangeContext& context)
        : mCollector(collector), mContext(context)
    {
        if (!context.audioChangeList && !context.direct) {
            mLocal = std::make_unique<CAudioParamChangeList>();
            mContext.audioChangeList = mLocal.get();
        }
    }
    COperationChanges(const COperationChanges&) = delete;
    COperationChanges& operator=(const COperationChanges&) = delete;

    const CAudioParamChangeContext& context() const noexcept { return mContext; }
    // Hands the local list (if any) to the collector; the collector may take the block.
    void post()
    {
        CAudioParamChangeList* list = mLocal.release();
        if (!list)
            return;
        mCollector.postAudioChanges(list);
        mLocal.reset(list);
    }

private:
    CAudioParamCollector& mCollector;
    CAudioParamChangeContext mContext;
    std::unique_ptr<CAudioParamChangeList> mLocal;
};

} // namespace

bool CAudioParamRegistry::takesPart(const CAudioParamInfo& info, CTest test, bool includePersistent) const noexcept
{
    const bool global = mGlobalStorable && info.isGlobal();
    switch (test) {
    case CTest::capture:
        return info.isStorable() || info.isPersistent() || global;
    case CTest::apply:
        return info.isStorable() || (includePersistent && info.isPersistent()) || global;
    case CTest::resetDefaults:
        return info.isStorable() || global;
    }
    return false;
}

bool CAudioParamRegistry::hasDefinition(CAudioParam* param, CAudioParamLock& lock,
                                        const CAudioParamChangeContext& context)
{
    return param->findDef(mRemappings.get(), mRemappingCount, &lock, context);
}

void CAudioParamRegistry::resetToDefaults(CAudioParam* param, CTest test, bool includePersistent, int32_t group,
                                          int32_t element, bool resize, const CAudioParamChangeContext& context)
{
    CAudioParamLock lock(param, nullptr);
    if (hasDefinition(param, lock, context) && takesPart(*param->info(), test, includePersistent))
        param->resetToDefaults(group, element, resize, &lock, context);
    lock.release();
}

CAudioParam* CAudioParamRegistry::boundOrCreated(const CString& key)
{
    if (const auto* node = mBound.find(key))
        return node->value;
    // A record created now is offered to the registries, which bind it as pending.
    mCollector->getParam(mHierarchyPrefix + key);
    flushPendingBinds();
    const auto* node = mBound.find(key);
    return node ? node->value : nullptr;
}

CErrorList* CAudioParamRegistry::applyPresetData(const CAudioPreset::EntryMap& entries, bool intoResetValues,
                                                 bool includePersistent, const CAudioParamChangeContext& context,
                                                 int32_t group, int32_t element, bool resize)
{
    // One batch of listener updates for the whole preset, delivered after the binding
    // mutex is released.
    CAudioParamRegistryHold batch(*mCollector, mBindMutex);
    flushPendingBinds();
    COperationChanges changes(*mCollector, context);

    CMap<CAudioParam*, uint8_t> missing;
    if (!intoResetValues) {
        for (auto* node = mBound.first(); node; node = mBound.next(node))
            missing.findOrInsert(node->value);
    }

    // An entry that fails to load is skipped: the others are applied and the missing
    // parameters reset all the same, and the first error goes back to the caller.
    CErrorList* firstError = nullptr;
    for (const auto* entry = entries.first(); entry; entry = entries.next(entry)) {
        CAudioParam* param = boundOrCreated(entry->key);
        if (!param)
            continue;
        if (!intoResetValues)
            missing.remove(param);
        CAudioParamLock lock(param, nullptr);
        if (hasDefinition(param, lock, changes.context()) &&
            takesPart(*param->info(), CTest::apply, includePersistent)) {
            if (CErrorList* error = param->load(entry->value, &lock, intoResetValues, changes.context(), group,
                                                element, resize)) {
                error = ZEK_PASS_ON_OBJECT(error, getFullName());
                if (firstError)
                    printError(error);
                else
                    firstError = error;
            }
        }
        lock.release();
    }

    if (!intoResetValues) {
        for (auto* node = missing.first(); node; node = missing.next(node))
            resetToDefaults(node->key, CTest::apply, includePersistent, group, element, resize, changes.context());
        if (mRoutingProvider)
            mRoutingProvider->refreshRouting(changes.context().undoStep, changes.context().audioChangeList);
    }
    changes.post();
    flushPendingBinds();
    batch.release();
    return firstError;
}

void CAudioParamRegistry::capturePreset(CAudioPreset& preset, int32_t group)
{
    preset.clearEntries();
    if (mMaster)
        preset.setName(mSessionBank->preset(mCurrentIndex)->name());
    else if (mPresetNameParam)
        preset.setName(mId + ":" + mPresetNameParam->getStringValue(group == -1 ? 0 : group, 0));
    else
        preset.setName(mId + ":");

    platform::CRecursiveMutexGuard guard(mBindMutex);
    flushPendingBinds();
    for (auto* node = mBound.first(); node; node = mBound.next(node)) {
        CAudioParam* param = node->value;
        CAudioParamLock lock(param, nullptr);
        const CAudioParamInfo* info = param->info();
        if (info && takesPart(*info, CTest::capture, false) &&
            (group == -1 || param->values().elementCount(group) > 0))
            param->saveData(preset.entry(node->key), &lock, group);
        lock.release();
    }
}

void CAudioParamRegistry::captureBankPreset(CAudioPreset& current)
{
    const CString name = current.name();
    capturePreset(current, -1);
    current.setName(name);
    // A saved bank carries each persistent parameter's present value in every program.
    platform::CRecursiveMutexGuard guard(mBindMutex);
    for (auto* node = mBound.first(); node; node = mBound.next(node)) {
        const CAudioParamInfo* info = node->value->info();
        const CDataBuffer* data = current.findEntry(node->key);
        if (!info || !info->isPersistent() || !data)
            continue;
        for (int32_t i = 0; i < mSessionBank->presetCount(); ++i) {
            CAudioPreset* other = mSessionBank->preset(i);
            if (other != &current)
                other->entry(node->key).assign(data->data(), data->size());
        }
    }
}

void CAudioParamRegistry::resetParams(const CAudioParamChangeContext& context, int32_t group, int32_t element,
                                      bool resize)
{
    CAudioParamRegistryHold batch(*mCollector, mBindMutex);
    flushPendingBinds();
    COperationChanges changes(*mCollector, context);
    for (auto* node = mBound.first(); node; node = mBound.next(node))
        resetToDefaults(node->value, CTest::resetDefaults, false, group, element, resize, changes.context());
    changes.post();
    flushPendingBinds();
    batch.release();
}

void CAudioParamRegistry::activateInitialPreset()
{
    if (!mMaster)
        return;
    CAudioParamRegistryHold hold(*mCollector, mMutex);
    CAudioPreset& first = *mSessionBank->preset(0);
    printError(applyPresetData(first.entries(), false, true, CAudioParamChangeContext(), -1, -1, false));
    if (mDefaultPresetLoaded)
        nameProgramAfterItself(first);
    // From now on a return to the reset values gives the first program.
    printError(applyPresetData(first.entries(), true, false, CAudioParamChangeContext(), -1, -1, false));
    if (!mDefaultPresetLoaded) {
        CAudioParam* instanceName = mCollector->getParam("plugin.modMain.instance-name");
        instanceName->resetValues(0, 0, nullptr, CAudioParamChangeContext(), false);
    }
    hold.release();
}

bool CAudioParamRegistry::tryLockSelection(CAudioParamTryLocks& locks)
{
    if (!mEnumeratedBank)
        return true;
    if (!locks.tryAdd(mBindMutex) || !locks.tryAdd(mPendingMutex) || !locks.tryAdd(mCollector->mutex()))
        return false;
    flushPendingBinds();
    for (auto* node = mBound.first(); node; node = mBound.next(node)) {
        if (!node->value->tryLockGuard(locks))
            return false;
    }
    return true;
}

void CAudioParamRegistry::onParamChanged(const CAudioParamChange& change, const CAudioParamChangeContext& context)
{
    if (!mEnumeratedBank)
        return;
    // The selector's undo step records the selector; selecting again through it
    // re-applies the preset.
    CAudioParamChangeContext selection;
    selection.audioChangeList = context.audioChangeList;
    selection.direct = context.direct;
    const int32_t presets = mEnumeratedBank->presetCount();
    auto select = [&](int32_t index, int32_t element, bool resize) {
        if (index < 0 || index >= presets)
            resetParams(selection, change.group, element, resize);
        else
            printError(applyPresetData(mEnumeratedBank->preset(index)->entries(), false, false, selection,
                                       change.group, element, resize));
    };

    if (!mElementEnumerated) {
        if (change.elementStart != 0)
            return;
        const int32_t index = change.elementCount > 0 && change.values ? roundToInt32(change.values[0]) : -1;
        select(index, -1, false);
        return;
    }
    if (change.resize && change.elementStart == 0 && change.elementCount == 0) {
        resetParams(selection, change.group, -1, false);
        return;
    }
    for (int32_t i = 0; i < change.elementCount; ++i) {
        const bool last = i == change.elementCount - 1;
        select(roundToInt32(change.values[i]), change.elementStart + i, last && change.resize);
    }
}

} // namespace zek
