// CAudioWrapper: the routing parameters kept in step with the host's channel layout, and
// the host's channel labels imported as channel names.
//
// The pattern written for M main labels, K sidechain labels (T = M + K) and N internal
// channels, element i of group 0:
//   in-channel-names  the main labels, then the sidechain labels (T elements)
//   group-names       "STEREO" (M = 2), "MONO" (M = 1) or "MULTI"; then "G-2" ... "G-8"
//   in-routing        i + 1 below T, else 0
//   sidechain         the sidechain channels that fit, E = min(T, N), S = E - M of them
//                     from channel M on (none without sidechain labels, or when M >= N):
//                     channels M .. E - 1 are their own sidechain and carry it only
//                     (sidechain-mute 1); a main channel i takes channel M when S = 1,
//                     else M + i while i < S, else itself; channels from E on: 0.
//                     Without sidechain channels every channel is its own (mute 0).
//   out-routing       as in-routing, except 0 for the sidechain channels
//   grouping          0 below T, else i div 2
// The recogniser accepts exactly what this writes for some layout (and the group names
// "1", "G1", "G-1", "MONO", "STEREO", "ALL CH", "MULTI" / "g", "Gg", "G-g"), so a new
// layout rewrites the pattern, and a user's edit stops the updates until the values
// are brought back to it (by the default preset, for example).

#include "Audio/CAudioInterfaceBase.h"
#include "Audio/CAudioParam.h"
#include "Audio/CAudioParamCollector.h"
#include "Audio/CAudioParamLock.h"
#include "Audio/CAudioParamUndo.h"
#include "Audio/CAudioWrapper.h"
#include "Core/CValueBuffer.h"
#include "Core/Rounding.h"

#include <algorithm>
#include <memory>

namespace zek {

namespace {

constexpr int32_t kGroupNameCount = 8;
constexpr const char* kChannelNamesPath = "plugin.modMain.io-params.in-channel-names";
constexpr const char* kLabelImportStep = "Channel label import";

// The record is bound and its values have the data type.
bool holdsData(const CAudioParam* param, int32_t dataType)
{
    if (!param || !param->info())
        return false;
    const CAudioParamStorage& values = param->values();
    return values.isLayoutValid() && values.layout().dataType == dataType;
}

// A name the pattern may give group g (1-based): the number, or "G" or "G-" before it;
// group 1 also one of the layout names.
bool isAutomaticGroupName(const CString& name, int32_t group)
{
    static constexpr const char* kFirstGroupNames[] = {"MONO", "STEREO", "ALL CH", "MULTI"};
    if (group == 1) {
        for (const char* text : kFirstGroupNames) {
            if (name == text)
                return true;
        }
    }
    const CString number = CString::fromInt(group);
    return name == number || name == CString::concat("G", number) || name == CString::concat("G-", number);
}

// One change of group 0 from element 0, sent by the wrapper.
void writeElements(CAudioParam* param, CAudioParamLock& lock, const double* values, int32_t count,
                   const CAudioParamData* items, void* sender, const CAudioParamChangeContext& context)
{
    CAudioParamChange change;
    change.group = 0;
    change.elementStart = 0;
    change.elementCount = count;
    change.sender = sender;
    change.layout = param->values().layout();
    change.values = values;
    change.data = items;
    param->applyChange(change, &lock, context);
}

void writeStrings(CAudioParam* param, CAudioParamLock& lock, const CStringArray& texts, void* sender,
                  const CAudioParamChangeContext& context)
{
    CAudioParamData items;
    CValueBuffer ids;
    ids.setSize(uint32_t(texts.count()));
    for (int i = 0; i < texts.count(); ++i)
        ids.data()[i] = items.addString(texts[i]);
    writeElements(param, lock, ids.data(), texts.count(), &items, sender, context);
}

// The main labels followed by the sidechain labels.
void appendLabels(CStringArray& out, const CStringArray& main, const CStringArray& sidechain)
{
    for (int i = 0; i < main.count(); ++i)
        out.add(main[i]);
    for (int i = 0; i < sidechain.count(); ++i)
        out.add(sidechain[i]);
}

} // namespace

int32_t CAudioWrapper::getParamElementValue(const CAudioParam* param, int32_t element)
{
    return roundToInt32(param->values().value(0, element));
}

void CAudioWrapper::refreshRouting(CAudioParamUndoData* undoStep, CAudioParamChangeList* changeList)
{
    platform::CRecursiveMutexGuard guard(mRoutingMutex);
    updateRouting(false, undoStep, changeList);
}

void CAudioWrapper::updateRoutingForBlock(bool layoutChanged)
{
    if (layoutChanged)
        mRoutingUpdatePending = true;
    // The labels are rebuilt and updates run under the routing mutex on the main thread;
    // the audio thread must not wait for them, so a held mutex postpones the update.
    if (!mRoutingUpdatePending || !mRoutingMutex.tryLock())
        return;
    // The routing records' locks too, without waiting: the update's own locks then
    // re-enter them. One that is held postpones the update to a later block.
    CAudioParamTryLocks locks(mParamCollector);
    for (int32_t record = 0; record < kRoutingRecordCount; ++record) {
        if (mRoutingParams[record] && !mRoutingParams[record]->tryLockChange(locks)) {
            locks.release();
            mRoutingMutex.unlock();
            return;
        }
    }
    mRoutingUpdatePending = false;
    updateRouting(true);
    locks.release();
    mRoutingMutex.unlock();
}

void CAudioWrapper::updateRouting(bool force, CAudioParamUndoData* undoStep, CAudioParamChangeList* changeList)
{
    if (force)
        mRoutingArmed = true;
    else if (!mRoutingArmed)
        return;
    if (!mUseRouting)
        return;
    // One order for every thread, so that updates from the main and the audio thread
    // cannot hold each other's parameter mutexes.
    CAudioParamLock locks[kRoutingRecordCount];
    for (int32_t record = 0; record < kRoutingRecordCount; ++record) {
        const bool used = record <= kRoutingOutput || (record == kRoutingMidSidePairs && mUseMidSide) ||
                          (record >= kRoutingSidechain && mUseSidechain);
        if (!used)
            continue;
        CAudioParam* param = mRoutingParams[record];
        locks[record].lock(param, nullptr);
        const bool strings = record <= kRoutingGroupNames;
        if (!holdsData(param, strings ? kAudioParamDataString : kAudioParamDataFloat))
            return;
    }
    if (!followsRoutingPattern() || mMainSpeakerLabels.count() == 0)
        return;
    writeRoutingPattern(locks, CAudioParamChangeContext{undoStep, changeList, false});
}

bool CAudioWrapper::followsRoutingPattern() const
{
    const int32_t n = mInternalChannelCount;
    auto value = [this](ERoutingRecord record, int32_t i) { return getParamElementValue(mRoutingParams[record], i); };
    if (mUseMidSide) {
        for (int32_t i = 0; i < n; ++i) {
            if (value(kRoutingMidSidePairs, i) != 0)
                return false;
        }
    }
    const CAudioParamStorage& groupNames = mRoutingParams[kRoutingGroupNames]->values();
    for (int32_t g = 1; g <= kGroupNameCount; ++g) {
        if (!isAutomaticGroupName(groupNames.stringValue(0, g - 1), g))
            return false;
    }
    // The sidechain channels: a contiguous run F .. L of S channels.
    int32_t s = 0, first = -1, last = -1;
    if (mUseSidechain) {
        for (int32_t i = 0; i < n; ++i) {
            if (value(kRoutingSidechainMute, i) != 0) {
                first = first < 0 ? i : first;
                last = i;
                ++s;
            }
        }
        if (s > 0 && (last - first + 1 != s || !mSidechainLabelsSet))
            return false;
        for (int32_t i = 0; s == 0 && i < n; ++i) {
            if (value(kRoutingSidechain, i) != i)
                return false;
        }
    }
    // Input routing 1, 2, 3 ... up to channel z - 1, then 0.
    int32_t z = n;
    for (int32_t i = 0; i < n; ++i) {
        const int32_t in = value(kRoutingInput, i);
        if (z == n && in == 0)
            z = i;
        if (in != (i < z ? i + 1 : 0))
            return false;
    }
    for (int32_t i = 0; i < n; ++i) {
        const int32_t out = value(kRoutingOutput, i);
        const bool sidechainChannel = s > 0 && i >= first && i <= last;
        if (out != value(kRoutingInput, i) && !(sidechainChannel && out == 0))
            return false;
        if (value(kRoutingGrouping, i) != (i < z ? 0 : i / 2))
            return false;
    }
    if (s > 0) {
        if (first != z - s)
            return false;
        for (int32_t i = 0; i <= last; ++i) {
            const int32_t expected = i >= first ? i : s == 1 ? first : i < s ? first + i : i;
            if (value(kRoutingSidechain, i) != expected)
                return false;
        }
    }
    return true;
}

void CAudioWrapper::writeRoutingPattern(CAudioParamLock* locks, const CAudioParamChangeContext& context)
{
    const int32_t n = mInternalChannelCount;
    const int32_t m = mMainSpeakerLabels.count();
    const int32_t k = mSidechainSpeakerLabels.count();
    const int32_t t = m + k;
    auto write = [&](ERoutingRecord record, const double* values) {
        writeElements(mRoutingParams[record], locks[record], values, n, nullptr, this, context);
    };

    CStringArray names;
    appendLabels(names, mMainSpeakerLabels, mSidechainSpeakerLabels);
    writeStrings(mRoutingParams[kRoutingChannelNames], locks[kRoutingChannelNames], names, this, context);

    CStringArray groupNames;
    groupNames.add(CString(m == 2 ? "STEREO" : m == 1 ? "MONO" : "MULTI"));
    for (int32_t g = 2; g <= kGroupNameCount; ++g)
        groupNames.add(CString::concat("G-", CString::fromInt(g)));
    writeStrings(mRoutingParams[kRoutingGroupNames], locks[kRoutingGroupNames], groupNames, this, context);

    double values[kMaxInternalChannels];
    for (int32_t i = 0; i < n; ++i)
        values[i] = i < t ? i + 1 : 0;
    write(kRoutingInput, values);

    // The sidechain channels that fit: M .. e - 1.
    int32_t fitting = 0;
    const int32_t e = std::min(t, n);
    if (mUseSidechain) {
        if (mSidechainLabelsSet && k > 0 && m < n)
            fitting = e - m;
        for (int32_t i = 0; i < n; ++i) {
            if (fitting == 0)
                values[i] = i;
            else if (i < m)
                values[i] = fitting == 1 ? m : i < fitting ? m + i : i;
            else
                values[i] = i < e ? i : 0;
        }
        write(kRoutingSidechain, values);
        for (int32_t i = 0; i < n; ++i)
            values[i] = fitting > 0 && i >= m && i < e ? 1 : 0;
        write(kRoutingSidechainMute, values);
    }

    for (int32_t i = 0; i < n; ++i)
        values[i] = i >= t || (fitting > 0 && i >= m && i < e) ? 0 : i + 1;
    write(kRoutingOutput, values);
    for (int32_t i = 0; i < n; ++i)
        values[i] = i < t ? 0 : i / 2;
    write(kRoutingGrouping, values);
}

void CAudioWrapper::importChannelLabels()
{
    // The labels are copied before the parameter is locked: updates hold the routing
    // mutex while they take parameter locks, so taking it inside a parameter lock could
    // deadlock with one (the audio thread's included).
    CStringArray labels;
    {
        platform::CRecursiveMutexGuard guard(mRoutingMutex);
        appendLabels(labels, mMainSpeakerLabels, mSidechainSpeakerLabels);
    }
    CAudioParam* param = mParamCollector ? mParamCollector->findParam(CString(kChannelNamesPath)) : nullptr;
    CAudioParamLock lock(param, nullptr);
    if (!holdsData(param, kAudioParamDataString))
        return;
    bool differs = false;
    for (int i = 0; i < labels.count() && !differs; ++i)
        differs = param->values().stringValue(0, i) != labels[i];
    if (!differs)
        return;
    auto step = std::make_unique<CAudioParamUndoData>(CString(kLabelImportStep));
    writeStrings(param, lock, labels, this, CAudioParamChangeContext{step.get(), nullptr, false});
    // The history's mutex comes before parameter locks (its moves take them inside it).
    lock.release();
    mInterfaceBase->submit(std::move(step));
}

} // namespace zek
