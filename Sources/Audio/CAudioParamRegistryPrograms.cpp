// CAudioParamRegistry: programs, presets and banks: the session and factory banks of a
// master registry, the current program, switching, renaming, activating presets and
// banks from streams and writing them; and the routing test of a preset.

#include "Audio/CAudioParamRegistry.h"

#include "Audio/CAudioParamCollector.h"
#include "Audio/CAudioParamUndo.h"
#include "Audio/CAudioPreset.h"
#include "Core/CDataBuffer.h"
#include "Core/CErrorList.h"
#include "Core/CInputStream.h"
#include "Core/CMemoryReader.h"
#include "Core/COutputStream.h"
#include "Core/CStringArray.h"
#include "Core/CValueBuffer.h"
#include "Core/Rounding.h"
#include "Core/StreamFields.h"

#include <algorithm>
#include <utility>

namespace zek {

// Cuts at the first colon, so "a:b:c" gives "a" and "b:c"; without a colon, first is empty and
// second gets the whole name. first must not be the same object as name, because name is read
// again after first is written.
void splitNameAtColon(const CString& name, CString& first, CString& second)
{
    const int32_t colon = name.find(CString(":"));
    if (colon < 0) {
        first = CString();
        second = name;
        return;
    }
    first = name.mid(0, colon);
    second = name.mid(colon + 1);
}

namespace {

// The part of a preset name after its first ":".
CString nameProper(const CString& name)
{
    CString first;
    CString second;
    splitNameAtColon(name, first, second);
    return second;
}

} // namespace

// The part before the colon must equal mId, the form in which renamePreset builds names. A name
// without a colon passes only when mId is empty too.
bool CAudioParamRegistry::isPresetCompatible(const CAudioPreset& preset) const
{
    CString first;
    CString second;
    splitNameAtColon(preset.name(), first, second);
    return first == mId;
}

// ---- reading ---------------------------------------------------------------------------------

int32_t CAudioParamRegistry::getPresetCount() const
{
    if (!mMaster || !mFactoryBank)
        return 0;
    // An empty factory bank still counts as one program.
    return std::max(mFactoryBank->presetCount(), 1);
}

int32_t CAudioParamRegistry::getCurrentPresetIndex()
{
    platform::CRecursiveMutexGuard guard(mMutex);
    return mCurrentIndex;
}

CString CAudioParamRegistry::getCurrentPresetName()
{
    if (!mMaster)
        return CString();
    platform::CRecursiveMutexGuard guard(mMutex);
    return mSessionBank->preset(mCurrentIndex)->name();
}

CString CAudioParamRegistry::getPresetName(int32_t index)
{
    if (!mMaster)
        return CString();
    platform::CRecursiveMutexGuard guard(mMutex);
    if (index < 0 || index >= mSessionBank->presetCount())
        return CString();
    return mSessionBank->preset(index)->name();
}

void CAudioParamRegistry::getPresetNames(bool fromFactory, CStringArray& names, int32_t& current)
{
    names.clear();
    // Stays -1 for the factory bank, since only the session bank has a current program.
    current = -1;
    if (!mMaster)
        return;
    if (fromFactory) {
        // The factory bank does not change after init.
        for (int32_t i = 0; i < mFactoryBank->presetCount(); ++i)
            names.add(mFactoryBank->preset(i)->name());
        return;
    }
    platform::CRecursiveMutexGuard guard(mMutex);
    for (int32_t i = 0; i < mSessionBank->presetCount(); ++i)
        names.add(mSessionBank->preset(i)->name());
    current = mCurrentIndex;
}

// ---- common parts ----------------------------------------------------------------------------

void CAudioParamRegistry::notifyRegistryListeners(void* sender)
{
    CUpdateRecord record;
    record.sender = sender;
    record.key = 0;
    notify(&record);
}

// The result may be used unchecked: without mUndo the step is null, callers pass that null on in
// the context, and submitUndoStep ignores it.
std::unique_ptr<CAudioParamUndoData> CAudioParamRegistry::makeUndoStep(const CString& label) const
{
    if (!mUndo)
        return nullptr;
    return std::make_unique<CAudioParamUndoData>(label);
}

void CAudioParamRegistry::submitUndoStep(std::unique_ptr<CAudioParamUndoData> step)
{
    if (step && mUndo)
        mUndo->submit(std::move(step));
}

void CAudioParamRegistry::printError(CErrorList* error)
{
    CErrorList::printAndRelease(error);
}

CString CAudioParamRegistry::groupName(int32_t group)
{
    if (!mGroupNamesParam)
        return CString::fromInt(group + 1);
    return mGroupNamesParam->getStringValue(0, group);
}

// Applies the values first and then the name, even when an entry failed; the error goes back to
// the caller. The name change joins undoStep, and with a null undoStep it is not recorded.
CErrorList* CAudioParamRegistry::applyPreset(const CAudioPreset& preset, CAudioParamUndoData* undoStep,
                                             bool includePersistent, int32_t group)
{
    CAudioParamChangeContext context;
    context.undoStep = undoStep;
    CErrorList* error = applyPresetData(preset.entries(), false, includePersistent, context, group, -1, false);
    // Group -1 means all groups, but the name parameter needs one real group, so the name then
    // goes to group 0.
    renameCurrentPreset(preset.name(), false, true, true, this, undoStep, group == -1 ? 0 : group);
    return error;
}

void CAudioParamRegistry::renameCurrentPreset(const CString& fullName, bool makeUndo, bool setName, bool setParam,
                                              void* sender, CAudioParamUndoData* undoStep, int32_t group)
{
    if (mMaster && setName) {
        mSessionBank->preset(mCurrentIndex)->setName(fullName);
        notifyRegistryListeners(sender);
    }
    if (!setParam || !mPresetNameParam)
        return;
    const CString text = nameProper(fullName);
    CAudioParamChangeContext context;
    std::unique_ptr<CAudioParamUndoData> ownStep;
    // A caller's step has priority, so the rename is undone together with the rest of that change.
    // Only a step made here is submitted here.
    if (!undoStep && makeUndo)
        ownStep = makeUndoStep("Program name change");
    context.undoStep = ownStep ? ownStep.get() : undoStep;
    mPresetNameParam->setStringValue(group, 0, text, this, nullptr, context);
    submitUndoStep(std::move(ownStep));
}

// Sets the live name parameter from the program's name, then saves that parameter over the
// program's entries for it, so that the stored entry and the name agree.
void CAudioParamRegistry::nameProgramAfterItself(CAudioPreset& program)
{
    if (!mPresetNameParam)
        return;
    mPresetNameParam->setStringValue(0, 0, nameProper(program.name()), this, nullptr, CAudioParamChangeContext());
    platform::CRecursiveMutexGuard guard(mBindMutex);
    flushPendingBinds();
    for (auto* node = mBound.first(); node; node = mBound.next(node)) {
        // The walk goes on after a match, so a parameter bound under several keys has each entry
        // refreshed. Keys without an entry in the program are skipped, not added.
        if (node->value != mPresetNameParam || !program.findEntry(node->key))
            continue;
        CAudioParamLock lock(mPresetNameParam, nullptr);
        mPresetNameParam->saveData(program.entry(node->key), &lock, -1);
        lock.release();
    }
}

// ---- programs --------------------------------------------------------------------------------

void CAudioParamRegistry::setCurrentPreset(int32_t index, void* sender)
{
    if (!mMaster)
        return;
    CAudioParamRegistryHold hold(*mCollector, mMutex);
    // Tested under the hold, since another thread may have switched meanwhile. Choosing the
    // current program again does nothing, so its edited values are not reloaded.
    if (index < 0 || index == mCurrentIndex || index >= mSessionBank->presetCount()) {
        hold.release();
        return;
    }
    // The live values must go back into the program being left while mCurrentIndex still points to
    // it: a move from 2 to 5 saves into 2 before 5 is loaded. Without this the edits made in 2
    // would be lost.
    capturePreset(*mSessionBank->preset(mCurrentIndex), -1);
    if (mUndo) {
        platform::CRecursiveMutexGuard undoGuard(mUndo->mutex());
        // Each program keeps its own undo history. From 2 to 5, the active history is parked in
        // slot 2 and the one in slot 5 becomes active. Slot 5 is then set to null because the
        // unique_ptr has taken ownership; a pointer left there would be deleted a second time.
        delete mProgramHistories[mCurrentIndex];
        mProgramHistories[mCurrentIndex] = mUndo->takeHistory().release();
        std::unique_ptr<CAudioParamUndoHistory> entered(mProgramHistories[index]);
        mProgramHistories[index] = nullptr;
        mUndo->exchangeHistory(std::move(entered));
        mUndo->onHistoryChanged();
    }
    mCurrentIndex = index;
    CAudioPreset entered;
    entered.assign(*mSessionBank->preset(index));
    // The empty context carries no undo step, so the switch is not recorded as one, and persistent
    // entries are left out. An entry that fails is printed and the switch still completes.
    printError(applyPresetData(entered.entries(), false, false, CAudioParamChangeContext(), -1, -1, false));
    if (mPresetNameParam)
        mPresetNameParam->setStringValue(0, 0, nameProper(entered.name()), sender, nullptr, CAudioParamChangeContext());
    notifyRegistryListeners(sender);
    hold.release();
}

// An index outside the bank is ignored without an error. The current program goes through
// renameCurrentPreset, which also updates the name parameter and records an undo step; for another
// program only the name in the bank changes.
void CAudioParamRegistry::renamePreset(int32_t index, const CString& newName, void* sender)
{
    if (!mMaster)
        return;
    CAudioParamRegistryHold hold(*mCollector, mMutex);
    const CString fullName = mId + ":" + newName;
    if (index == mCurrentIndex) {
        renameCurrentPreset(fullName, true, true, true, sender, nullptr, 0);
    } else if (index >= 0 && index < mSessionBank->presetCount()) {
        mSessionBank->preset(index)->setName(fullName);
        notifyRegistryListeners(sender);
    }
    hold.release();
}

// Loads the factory values into the current program: mCurrentIndex stays, and the session preset
// at that index takes the factory preset's name through applyPreset.
void CAudioParamRegistry::activateFactoryPreset(int32_t index)
{
    if (!mMaster || index < 0 || index >= mFactoryBank->presetCount())
        return;
    CAudioParamRegistryHold hold(*mCollector, mMutex);
    std::unique_ptr<CAudioParamUndoData> step = makeUndoStep("ROM preset activate");
    printError(applyPreset(*mFactoryBank->preset(index), step.get(), false, -1));
    submitUndoStep(std::move(step));
    hold.release();
}

// The load comes first because the compatibility test needs the preset's name. Both callers return
// on an error before they take the hold, so a rejected stream leaves the parameters as they were.
CErrorList* CAudioParamRegistry::readCompatiblePreset(CInputStream& stream, CAudioPreset& preset)
{
    if (CErrorList* error = preset.load(stream))
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    if (!isPresetCompatible(preset))
        return ZEK_ERROR_OBJECT(getFullName(),
                                "@zekstr_CAudioParamRegistry_activatePreset_IncompatiblePreset Incompatible preset.");
    return nullptr;
}

CErrorList* CAudioParamRegistry::activatePreset(CInputStream& stream, bool includePersistent, int32_t group)
{
    CAudioPreset preset;
    if (CErrorList* error = readCompatiblePreset(stream, preset))
        return error;
    // The step is built before the registry mutex is taken and submitted after it is
    // released.
    CString label = mPresetNaming + " activate";
    // Without a group names parameter groups are counted from one, so group 1 gives a label ending
    // in " activate (2)".
    if (group != -1)
        label = label + " (" + groupName(group) + ")";
    std::unique_ptr<CAudioParamUndoData> step = makeUndoStep(label);
    // An entry that does not load is skipped: its error is printed, the rest applies.
    CAudioParamRegistryHold hold(*mCollector, mMutex);
    printError(applyPreset(preset, step.get(), includePersistent, group));
    hold.release();
    submitUndoStep(std::move(step));
    return nullptr;
}

// The restored state is a new starting point: it includes the persistent parameters, records no
// undo step and, once applied, drops the old history, whose steps belong to the values just
// replaced.
CErrorList* CAudioParamRegistry::restoreHostState(CInputStream& stream)
{
    CAudioPreset preset;
    if (CErrorList* error = readCompatiblePreset(stream, preset))
        return error;
    CAudioParamRegistryHold hold(*mCollector, mMutex);
    printError(applyPreset(preset, nullptr, true, -1));
    startUndoHistory();
    hold.release();
    return nullptr;
}

void CAudioParamRegistry::startUndoHistory()
{
    if (!mUndo)
        return;
    platform::CRecursiveMutexGuard undoGuard(mUndo->mutex());
    // Nothing to tell the clients when there is no history yet.
    if (mUndo->exchangeHistory(nullptr))
        mUndo->onHistoryChanged();
}

CErrorList* CAudioParamRegistry::activateBank(CInputStream& stream, bool includePersistent)
{
    if (!mMaster)
        return ZEK_ERROR_OBJECT(getFullName(), "@zekstr_CAudioParamRegistry_activateBank_NonMasterRegistry Activating "
                                               "bank in a non-master registry is an error.");
    CAudioPresetBank bank;
    if (CErrorList* error = bank.load(stream))
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    CAudioParamRegistryHold hold(*mCollector, mMutex);
    // Only slots that both banks have are replaced: 10 presets loaded into 16 programs change 0 to
    // 9 and leave 10 to 15. Presets beyond the session bank are ignored.
    const int32_t n = std::min(bank.presetCount(), mSessionBank->presetCount());
    // Every preset to be used is tested before the first is assigned, so an incompatible bank
    // leaves the session bank unchanged.
    for (int32_t i = 0; i < n; ++i) {
        if (!isPresetCompatible(*bank.preset(i))) {
            hold.release();
            return ZEK_ERROR_OBJECT(getFullName(),
                                    "@zekstr_CAudioParamRegistry_activateBank_IncompatibleBank Incompatible bank.");
        }
    }
    for (int32_t i = 0; i < n; ++i) {
        mSessionBank->preset(i)->assign(*bank.preset(i));
        freeProgramHistory(i);
    }
    // With 10 presets loaded, a current index of 9 was replaced and must be applied to the live
    // parameters; a current index of 12 was not, and keeps its values and history.
    if (bank.presetCount() > mCurrentIndex) {
        if (mUndo) {
            platform::CRecursiveMutexGuard undoGuard(mUndo->mutex());
            // The active history is held by mUndo and not in the program's slot, so freeing the
            // slots above did not remove it.
            mUndo->exchangeHistory(nullptr);
            mUndo->onHistoryChanged();
        }
        printError(applyPreset(*mSessionBank->preset(mCurrentIndex), nullptr, includePersistent, -1));
    } else {
        // The other branch notifies the listeners through applyPreset and renameCurrentPreset;
        // here it has to be done directly, as names in the bank may have changed.
        notifyRegistryListeners(this);
    }
    hold.release();
    return nullptr;
}

// A registry that is not a master ignores fromFactory and index and saves the live values of
// group. A master ignores group, and for the session bank takes index -1 as the current program.
CErrorList* CAudioParamRegistry::acquirePreset(bool fromFactory, int32_t index, int32_t group, COutputStream& stream)
{
    auto indexError = [&]() {
        return ZEK_ERROR_OBJECT(getFullName(),
                                "@zekstr_CAudioParamRegistry_acquirePreset_PresetIndexError Invalid preset index %1 "
                                "specified.",
                                CString::fromInt(index));
    };
    CErrorList* error = nullptr;
    if (!mMaster) {
        CAudioParamRegistryHold hold(*mCollector, mMutex);
        CAudioPreset captured;
        capturePreset(captured, group);
        error = captured.save(stream);
        hold.release();
    } else if (fromFactory) {
        if (index < 0 || index >= mFactoryBank->presetCount())
            return indexError();
        error = mFactoryBank->preset(index)->save(stream);
    } else {
        CAudioParamRegistryHold hold(*mCollector, mMutex);
        const int32_t at = index == -1 ? mCurrentIndex : index;
        if (at < 0 || at >= mSessionBank->presetCount()) {
            hold.release();
            return indexError();
        }
        // The bank's preset for the current program lags behind the live values until it is
        // captured; the others were captured when setCurrentPreset left them.
        if (at == mCurrentIndex)
            capturePreset(*mSessionBank->preset(at), -1);
        error = mSessionBank->preset(at)->save(stream);
        hold.release();
    }
    if (error)
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    return nullptr;
}

CErrorList* CAudioParamRegistry::acquireBank(bool fromFactory, COutputStream& stream)
{
    if (!mMaster)
        return ZEK_ERROR_OBJECT(getFullName(), "@zekstr_CAudioParamRegistry_acquireBank_NonMasterRegistry Acquiring "
                                               "bank in a non-master registry is an error.");
    CErrorList* error = nullptr;
    if (fromFactory) {
        error = mFactoryBank->save(stream);
    } else {
        CAudioParamRegistryHold hold(*mCollector, mMutex);
        captureBankPreset(*mSessionBank->preset(mCurrentIndex));
        error = mSessionBank->save(stream);
        hold.release();
    }
    if (error)
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    return nullptr;
}

// ---- the routing test ------------------------------------------------------------------------

namespace {

// The values of group 0 of an entry's stored form (the definition's name, then a data
// set); false when the entry cannot be read or has no element there.
bool readFirstGroup(const CDataBuffer& entry, CValueBuffer& values)
{
    // The size is unsigned and the reader gets a signed length, so it is capped first to keep the
    // conversion from turning negative.
    CMemoryReader reader(entry.data(), int32_t(std::min<uint32_t>(entry.size(), INT32_MAX)));
    CString name;
    uint64_t dataSet = 0;
    if (CErrorList* error = reader.readString(name)) {
        CErrorList::release(error);
        return false;
    }
    // The head is read only to learn the layout. The store loads the data set from its start, so
    // that position is kept here and restored below.
    CErrorList::release(reader.getPosition(dataSet));  // a memory reader always knows it
    // The data set's own head says its layout.
    int32_t head[3] = {};
    for (int32_t& field : head) {
        if (CErrorList* error = readInt32(reader, field)) {
            CErrorList::release(error);
            return false;
        }
    }
    if (head[1] < 1 || head[2] < kAudioParamDataFloat || head[2] > kAudioParamDataRaw)
        return false;
    CAudioParamStorage store;
    store.clear(CAudioParamLayout{head[1], head[2], false, false});
    CErrorList* error = reader.setPosition(dataSet);
    if (!error)
        error = store.load(reader);
    if (error) {
        CErrorList::release(error);
        return false;
    }
    const int32_t count = store.elementCount(0);
    if (count == 0)
        return false;
    // Each element has head[1] values, so 4 elements of 2 give 8. The product is formed in 64 bits
    // because two int32_t factors could overflow.
    values.assign(store.groupValues(0), uint32_t(int64_t(count) * head[1]));
    return true;
}

} // namespace

// Tells whether the stored routing fits what is allowed. A missing or unreadable entry counts as
// not used, so a preset with none of the three entries fits. The reads share one buffer, so each
// result must be evaluated before the next read.
bool CAudioPreset::matchesIoParams(const EntryMap& entries, bool msPairsAllowed, bool sidechainAllowed)
{
    CValueBuffer values;
    auto read = [&](const char* key) {
        const auto* node = entries.find(key);
        return node && readFirstGroup(node->value, values);
    };
    bool msUsed = false;
    if (read("ms-pairs")) {
        for (uint32_t i = 0; i < values.count(); ++i)
            msUsed = msUsed || roundToInt32(values.data()[i]) != 0;
    }
    if (msUsed && !msPairsAllowed)
        return false;
    bool sidechainUsed = false;
    if (read("sidechain")) {
        // Unused means that each position holds its own index: 0, 1, 2 is unused, while 0, 0, 2
        // counts as used because position 1 holds 0.
        for (uint32_t i = 0; i < values.count(); ++i)
            sidechainUsed = sidechainUsed || roundToInt32(values.data()[i]) != int32_t(i);
    }
    if (read("sidechain-mute")) {
        for (uint32_t i = 0; i < values.count(); ++i) {
            // One nonzero value is enough to count as sidechain use, whatever the "sidechain"
            // entry held, so the answer is final.
            if (roundToInt32(values.data()[i]) != 0)
                return sidechainAllowed;
        }
    }
    return !sidechainUsed || sidechainAllowed;
}

} // namespace zek
