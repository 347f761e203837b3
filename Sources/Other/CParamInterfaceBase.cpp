// CParamInterfaceBase: the audio-side end of the parameter interface: its commands, its
// parameter listeners and its pending undo steps.

#include "Other/CParamInterfaceBase.h"

#include "Audio/CAudioParam.h"
#include "Audio/CAudioParamChange.h"
#include "Audio/CAudioParamCollector.h"
#include "Audio/CAudioParamInfo.h"
#include "Audio/CAudioParamLock.h"
#include "Core/CArray.h"
#include "Core/CClassInfo.h"
#include "Core/CDataBuffer.h"
#include "Core/CErrorList.h"
#include "Core/CStringArray.h"
#include "Other/CParamInterfaceConnector.h"
#include "Other/CParamInterfaceMessages.h"

#include <algorithm>
#include <cstdint>
#include <utility>

namespace zek {

namespace {

// An edit key holds the group in its low 8 bits and the element above them, in an
// int32: groups 0 to 255, elements below 2^23.
constexpr int32_t kEditKeyGroups = 256;
// Keeps the largest key inside an int32: element 8388607 in group 255 gives 8388607 * 256 + 255 =
// 2147483647, exactly INT32_MAX.
constexpr int64_t kEditKeyElements = int64_t(1) << 23;

// Both parts must be non-negative and in range, or endUndoEdits cannot split the key again. Group
// 3, element 5 gives 5 * 256 + 3 = 1283, and 1283 % 256 = 3, 1283 / 256 = 5.
int32_t editKey(int32_t group, int32_t element) noexcept
{
    return element * kEditKeyGroups + group;
}

// What a client may address: the groups and elements an edit key holds, and the layout
// group. A forged group or start would otherwise make the parameter add millions of
// groups or elements, and keys beyond them would overflow.
bool withinEditKeys(const CAudioParamChange& change) noexcept
{
    // The layout group passes although it may lie outside 0 to 255: beginUndoEdits returns early
    // for it, so no key is ever built from it.
    const bool group = change.group == CAudioParamChange::kLayoutGroup ||
                       (change.group >= 0 && change.group < kEditKeyGroups);
    // The sum is taken in 64 bits because a start near INT32_MAX plus a count would overflow an
    // int32. Start 8388600 with count 8 ends at 2^23 and passes; count 9 is refused.
    return group && change.elementStart >= 0 &&
           int64_t(change.elementStart) + change.elementCount <= kEditKeyElements;
}

// A reset's group and element (negative ones stand for every group or element).
bool withinEditKeys(int32_t group, int32_t element) noexcept
{
    // Only the upper bounds are tested, since any negative value is a wildcard; beginResetEdits
    // limits the range a wildcard expands to.
    return group < kEditKeyGroups && element < kEditKeyElements;
}

using End = CParamInterfaceBase;

// Pairs each message name with the handler that runs for it. registerClass registers the table, so
// a new command needs a row here besides its handler.
const CEndEvent kCommands[] = {
    {CCreateUndoDataMessage::kName, endHandler<End, &End::onCreateUndoData>},
    {CRemoveUndoDataMessage::kName, endHandler<End, &End::onRemoveUndoData>},
    {CSubmitUndoDataMessage::kName, endHandler<End, &End::onSubmitUndoData>},
    {CRequestUndoHistoryMessage::kName, endHandler<End, &End::onRequestUndoHistory>},
    {CSetUndoHistoryPosMessage::kName, endHandler<End, &End::onSetUndoHistoryPos>},
    {CListenParamMessage::kName, endHandler<End, &End::onListenParam>},
    {CUnlistenParamMessage::kName, endHandler<End, &End::onUnlistenParam>},
    {CChangeParamMessage::kName, endHandler<End, &End::onChangeParam>},
    {CResetParamMessage::kName, endHandler<End, &End::onResetParam>},
    {CListenRegistryMessage::kName, endHandler<End, &End::onListenRegistry>},
    {CUnlistenRegistryMessage::kName, endHandler<End, &End::onUnlistenRegistry>},
    {CSetCurrentProgramMessage::kName, endHandler<End, &End::onSetCurrentProgram>},
    {CRenamePresetMessage::kName, endHandler<End, &End::onRenamePreset>},
    {CActivateFactoryPresetMessage::kName, endHandler<End, &End::onActivateFactoryPreset>},
    {CActivatePresetMessage::kName, endHandler<End, &End::onActivatePreset>},
    {CRequestPresetMessage::kName, endHandler<End, &End::onRequestPreset>},
    {CRequestBankMessage::kName, endHandler<End, &End::onRequestBank>},
    {CSetDefaultPresetMessage::kName, endHandler<End, &End::onSetDefaultPreset>},
    {CActivateDefaultPresetMessage::kName, endHandler<End, &End::onActivateDefaultPreset>},
    {CExchangeShadowPresetMessage::kName, endHandler<End, &End::onExchangeShadowPreset>},
    {CUpdateShadowPresetMessage::kName, endHandler<End, &End::onUpdateShadowPreset>},
};

} // namespace

// ---- the listener ------------------------------------------------------------------------------

CParamInterfaceBase::CParamListener::~CParamListener()
{
    // Detach before this part is gone: a change on another thread may be notifying.
    setNotifier(nullptr);
}

void CParamInterfaceBase::CParamListener::listen(CParamInterfaceBase* owner, CAudioParam* param, int32_t listenerId)
{
    // The fields are set before the listener is filed: update() reads them without any lock of
    // this object, so they must be complete before the first notification and stay unchanged
    // afterwards.
    mOwner = owner;
    mParam = param;
    mListenerId = listenerId;
    // The parameter's address is the notifier key, which separates this parameter's changes from
    // those of the others on the same collector.
    setNotifier(param->collector(), int64_t(reinterpret_cast<intptr_t>(param)));
}

// Must not take the undo mutex: it runs inside the changing thread's parameter lock, while
// commands take the undo mutex first and that lock second, so the reversed order could deadlock.
void CParamInterfaceBase::CParamListener::update(const CUpdateRecord* record)
{
    // The cast is unchecked and holds only while records sent under a parameter's key are
    // CAudioParamUpdate objects.
    const auto* update = static_cast<const CAudioParamUpdate*>(record);
    if (!update || !update->change || !mOwner)
        return;
    if (update->change->group == CAudioParamChange::kLayoutGroup)
        mOwner->sendParamInfo(mListenerId, mParam->info(), update->change);
    else
        mOwner->sendParamValues(mListenerId, *update->change);
}

// ---- the object ------------------------------------------------------------------------------------

CParamInterfaceBase::CParamInterfaceBase() : mMessageEnd(*this) {}

// Members go in reverse order of declaration, so both listener tables are destroyed, and their
// listeners detached, before the pending steps and the message end.
CParamInterfaceBase::~CParamInterfaceBase() = default;

void CParamInterfaceBase::registerClass(CClassInfo* classInfo)
{
    CObject::registerClass(classInfo);
    registerEndEvents(classInfo, kCommands);
}

CErrorList* CParamInterfaceBase::init()
{
    if (CErrorList* error = CAudioParamUndo::init())
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    // Both paths are resolved into locals first, so a failed lookup leaves mConnector null and the
    // connector without a base.
    CParamInterfaceBaseConnector* connector = nullptr;
    if (CErrorList* error = findObjectByAttr(connector, "base-connector", true))
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    CAudioParamCollector* paramCollector = nullptr;
    if (CErrorList* error = findObjectByAttr(paramCollector, "param-collector", true))
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    // The collector is set before the connector learns of this base, because from setBase on
    // commands can arrive and onListenParam reads the collector. mConnector is also set first,
    // since the answers to those commands leave through it.
    setCollector(paramCollector);
    mConnector = connector;
    mConnector->setBase(this);
    return nullptr;
}

void CParamInterfaceBase::uninit()
{
    {
        // The guard ends before the connector is called. Commands hold the connector's mutex when
        // they take the undo mutex, so entering the connector with the undo mutex held would risk
        // the opposite order.
        platform::CRecursiveMutexGuard guard(mutex());
        for (ParamListenerMap::Node* node = mParamListeners.first(); node; node = ParamListenerMap::next(node))
            node->value.setNotifier(nullptr);
        for (RegistryListenerMap::Node* node = mRegistryListeners.first(); node;
             node = RegistryListenerMap::next(node))
            node->value.setNotifier(nullptr);
    }
    // Null when init failed or never ran.
    if (mConnector)
        mConnector->setBase(nullptr);
    CAudioParamUndo::uninit();
}

// ---- sending -------------------------------------------------------------------------------------

void CParamInterfaceBase::sendToClient(int32_t clientId, CDataBuffer& message)
{
    // The buffer is emptied without a connector too, so callers find the message consumed in
    // either case.
    if (mConnector)
        mConnector->sendToClient(clientId, message);
    else
        message.setSize(0);
}

void CParamInterfaceBase::sendUndoHistory(int32_t clientId)
{
    CStringArray labels;
    int32_t position = 0;
    // One call fetches both, so the position belongs to the same state of the history as the
    // labels.
    getHistory(labels, position);
    CDataBuffer message;
    CUpdateUndoHistoryMessage::write(message, position, labels);
    sendToClient(clientId, message);
}

void CParamInterfaceBase::sendParamInfo(int32_t listenerId, const CAudioParamInfo* info, const CAudioParamChange* change)
{
    CDataBuffer message;
    CUpdateParamInfoMessage::write(message, listenerId, info, change);
    // The listener id carries its own destination: id 196615 (0x00030007) goes to client 3.
    sendToClient(clientOfId(listenerId), message);
}

void CParamInterfaceBase::sendParamValues(int32_t listenerId, const CAudioParamChange& change)
{
    CDataBuffer message;
    CUpdateParamMessage::write(message, listenerId, change);
    sendToClient(clientOfId(listenerId), message);
}

// The caller already holds the undo mutex and sendUndoHistory takes it again, which works only
// because the mutex is recursive.
void CParamInterfaceBase::onHistoryChanged()
{
    sendUndoHistory(-1);
}

// The parameter lock must stay held throughout: the change points into the parameter's own
// storage, and the layout and the groups have to describe one state.
void CParamInterfaceBase::sendListenAnswer(CAudioParam& param, int32_t listenerId)
{
    const CAudioParamInfo* info = param.info();
    // The listener stays filed even without a definition, so later changes of the parameter still
    // reach the client.
    if (!info) {
        sendParamInfo(listenerId, nullptr, nullptr);
        return;
    }
    // The whole parameter first (layout and current defaults), then every group as it is.
    const CAudioParamStorage& values = param.values();
    const CValueBuffer& defaults = values.defaultValues();
    CAudioParamChange change;
    change.group = CAudioParamChange::kLayoutGroup;
    change.elementStart = 0;
    // The buffer counts single values, the change counts elements: 6 default values with an
    // element size of 2 make 3 elements. The element size must not be zero.
    change.elementCount = int32_t(defaults.count() / uint32_t(info->layout().elementSize));
    change.resize = true;
    change.sender = this;
    change.layout = info->layout();
    change.values = change.elementCount > 0 ? defaults.data() : nullptr;
    change.data = &values.data();
    sendParamInfo(listenerId, info, &change);
    // The same change object is reused: start 0, resize, sender, layout and data carry over from
    // the layout message, and only group, count and values are set anew. With no groups, the
    // layout message is the whole answer.
    for (int32_t group = 0; group < values.groupCount(); ++group) {
        change.group = group;
        change.elementCount = values.elementCount(group);
        change.values = change.elementCount > 0 ? values.groupValues(group) : nullptr;
        sendParamValues(listenerId, change);
    }
}

// ---- edits -----------------------------------------------------------------------------------------

void CParamInterfaceBase::beginParamEdit(CAudioParam*, int32_t, int32_t) {}

void CParamInterfaceBase::endParamEdit(CAudioParam*, int32_t, int32_t) {}

CAudioParam* CParamInterfaceBase::findListenedParam(int32_t listenerId)
{
    ParamListenerMap::Node* node = mParamListeners.find(listenerId);
    return node ? node->value.param() : nullptr;
}

CAudioParamUndoData* CParamInterfaceBase::findUndoData(int32_t undoId)
{
    UndoDataMap::Node* node = mUndoData.find(undoId);
    return node ? node->value.get() : nullptr;
}

// Runs before the change is applied, so the begin hook is called while the parameter still holds
// its old values. A parameter without a name has no entry to file keys under and begins no edit.
void CParamInterfaceBase::beginUndoEdits(CAudioParamUndoData& step, CAudioParam& param, const CAudioParamChange& change)
{
    if (change.group == CAudioParamChange::kLayoutGroup || !param.name())
        return;
    CAudioParamUndoEntry::TouchedKeys& keys = getParamEntry(step.entries(), *param.name()).touchedKeys();
    // Cannot overflow, as callers have bounded the range by the edit key limits.
    const int32_t end = change.elementStart + change.elementCount;
    for (int32_t element = change.elementStart; element < end; ++element) {
        // Elements already in the step are skipped. After a change of elements 2 to 4, one of 3 to
        // 5 begins an edit for 5 only.
        const int32_t key = editKey(change.group, element);
        if (keys.find(key))
            continue;
        // The parameter is kept as the key's value, so endUndoEdits can call the end hook without
        // a lookup by name.
        keys.findOrInsert(key)->value = &param;
        beginParamEdit(&param, change.group, element);
    }
}

// Has to run before the reset itself, because it compares the current values with the reset
// values; afterwards they would match and no edit would begin.
void CParamInterfaceBase::beginResetEdits(CAudioParamUndoData& step, CAudioParam& param, int32_t group,
                                          int32_t element, bool fromFirst)
{
    const CAudioParamStorage& values = param.values();
    const CAudioParamStorage& resets = param.resetValues();
    const int32_t size = values.layout().elementSize;
    // Whether the reset gives (g, e) other values than it holds (nothing to compare:
    // counted as a change).
    auto changes = [&](int32_t g, int32_t e) {
        const double* now = values.elementValues(g, e);
        // With fromFirst and a single element, the comparison uses element 0 of group 0 of the
        // reset values; a reset of every element compares position by position.
        const double* reset = fromFirst && element >= 0 ? resets.elementValues(0, 0) : resets.elementValues(g, e);
        // The comparison is exact, so even a tiny difference counts, and a NaN always counts as a
        // change.
        return !now || !reset || !std::equal(now, now + size, reset);
    };
    // A wildcard covers the larger of the two storages, since either may hold groups the other
    // lacks: 2 current and 4 reset groups give groups 0 to 3. The cap keeps groups within an edit
    // key.
    const int32_t groupEnd =
        group < 0 ? std::min<int32_t>(std::max(values.groupCount(), resets.groupCount()), kEditKeyGroups) : group + 1;
    for (int32_t g = std::max(group, 0); g < groupEnd; ++g) {
        // The same rule per group: 5 current and 8 reset elements are walked as 0 to 7. The loop
        // below also stops at the key limit.
        const int32_t elementEnd =
            element < 0 ? std::max(values.elementCount(g), resets.elementCount(g)) : element + 1;
        for (int32_t e = std::max(element, 0); e < elementEnd && e < kEditKeyElements; ++e) {
            if (!changes(g, e))
                continue;
            // Only group, start and count are filled in, which is all beginUndoEdits reads.
            CAudioParamChange one;
            one.group = g;
            one.elementStart = e;
            one.elementCount = 1;
            beginUndoEdits(step, param, one);
        }
    }
}

std::unique_ptr<CAudioParamUndoData> CParamInterfaceBase::takeUndoData(int32_t undoId)
{
    UndoDataMap::Node* node = mUndoData.find(undoId);
    if (!node)
        return nullptr;
    // The step is moved out and its id removed before the end hooks run, so a hook that looks the
    // id up no longer finds it. The caller owns the result, and ignoring it destroys the step.
    std::unique_ptr<CAudioParamUndoData> step = std::move(node->value);
    mUndoData.remove(undoId);
    endUndoEdits(*step);
    return step;
}

void CParamInterfaceBase::endUndoEdits(CAudioParamUndoData& step)
{
    using TouchedKeys = CAudioParamUndoEntry::TouchedKeys;
    // The list holds pointers into the step, so clearing a key table below clears the step's own.
    CArray<TouchedKeys*> entries;
    listDataEntries(step, entries);
    for (TouchedKeys* keys : entries) {
        for (TouchedKeys::Node* node = keys->first(); node; node = TouchedKeys::next(node))
            endParamEdit(node->value, node->key % kEditKeyGroups, node->key / kEditKeyGroups);
        // Forgetting the keys keeps each begin matched by one end: a second call on the same step
        // finds nothing to end.
        keys->clear();
    }
}

// ---- undo commands ---------------------------------------------------------------------------------

CErrorList* CParamInterfaceBase::onCreateUndoData()
{
    CCreateUndoDataMessage command;
    if (CErrorList* error = command.read(messageReader()))
        return error;
    platform::CRecursiveMutexGuard guard(mutex());
    // A step replaced by a new one under the same id ends its gestures with it: the host
    // would otherwise wait for their end.
    takeUndoData(command.undoId);
    // The id is free by now, so this inserts a fresh node.
    mUndoData.findOrInsert(command.undoId)->value =
        std::make_unique<CAudioParamUndoData>(command.title, command.mergeable, command.mergeKey);
    return nullptr;
}

CErrorList* CParamInterfaceBase::onRemoveUndoData()
{
    CRemoveUndoDataMessage command;
    if (CErrorList* error = command.read(messageReader()))
        return error;
    platform::CRecursiveMutexGuard guard(mutex());
    // The returned step is dropped here, which destroys it without submitting anything to the
    // history.
    takeUndoData(command.undoId);
    return nullptr;
}

CErrorList* CParamInterfaceBase::onSubmitUndoData()
{
    CSubmitUndoDataMessage command;
    if (CErrorList* error = command.read(messageReader()))
        return error;
    platform::CRecursiveMutexGuard guard(mutex());
    // The host hears the gestures end before the step reaches the history.
    std::unique_ptr<CAudioParamUndoData> step = takeUndoData(command.undoId);
    // An id that was never created, or was already submitted or removed, is ignored, so submitting
    // twice adds one step at most.
    if (!step)
        return nullptr;
    // An empty title keeps the one given when the step was created.
    if (!command.title.isEmpty())
        step->setLabel(command.title);
    submit(std::move(step));
    return nullptr;
}

CErrorList* CParamInterfaceBase::onRequestUndoHistory()
{
    CRequestUndoHistoryMessage command;
    if (CErrorList* error = command.read(messageReader()))
        return error;
    sendUndoHistory(command.clientId);
    return nullptr;
}

CErrorList* CParamInterfaceBase::onSetUndoHistoryPos()
{
    CSetUndoHistoryPosMessage command;
    if (CErrorList* error = command.read(messageReader()))
        return error;
    setHistoryPos(command.position, true);
    return nullptr;
}

// ---- parameter commands ----------------------------------------------------------------------------

CErrorList* CParamInterfaceBase::onListenParam()
{
    CListenParamMessage command;
    if (CErrorList* error = command.read(messageReader()))
        return error;
    CAudioParamCollector* paramCollector = collector();
    if (!paramCollector)
        return nullptr;
    // The record is looked up before the undo mutex is taken: the collector's mutex is
    // held while registries bind, and registries take the undo mutex inside their own.
    CAudioParam* param = paramCollector->getParam(command.paramName);
    platform::CRecursiveMutexGuard guard(mutex());
    if (mParamListeners.find(command.listenerId))
        return nullptr;
    CParamListener& listener = mParamListeners.findOrInsert(command.listenerId)->value;
    // One lock spans the filing and the answer. A change from another thread is thus either
    // contained in the answer or sent after it, never lost between them.
    CAudioParamLock lock(param, nullptr);
    listener.listen(this, param, command.listenerId);
    sendListenAnswer(*param, command.listenerId);
    lock.release();
    return nullptr;
}

CErrorList* CParamInterfaceBase::onUnlistenParam()
{
    CUnlistenParamMessage command;
    if (CErrorList* error = command.read(messageReader()))
        return error;
    platform::CRecursiveMutexGuard guard(mutex());
    if (ParamListenerMap::Node* node = mParamListeners.find(command.listenerId)) {
        // Detached before the node is removed, so no notification can reach a listener whose table
        // entry is being taken apart.
        node->value.setNotifier(nullptr);
        mParamListeners.remove(command.listenerId);
    }
    return nullptr;
}

// The undo mutex is held while body runs, so a pending step that body looks up cannot be removed
// meanwhile. An unknown id or a missing definition skips body, and the command still succeeds.
template <class Body>
void CParamInterfaceBase::withListenedParam(int32_t listenerId, Body body)
{
    platform::CRecursiveMutexGuard guard(mutex());
    CAudioParam* param = findListenedParam(listenerId);
    if (!param)
        return;
    CAudioParamLock lock(param, nullptr);
    if (param->info())
        body(*param, lock);
    lock.release();
}

CErrorList* CParamInterfaceBase::onChangeParam()
{
    CChangeParamMessage command;
    if (CErrorList* error = command.read(messageReader(), this))
        return error;
    withListenedParam(command.listenerId, [&](CAudioParam& param, CAudioParamLock& lock) {
        // Tested under the parameter lock, so the layout cannot change between this check and the
        // change being applied; values cut for another layout would be misread.
        if (command.change.layout != param.info()->layout() || !withinEditKeys(command.change))
            return;
        CAudioParamChangeContext context;
        // Null when the undo id is not pending: the change is still applied, but begins no edit
        // and is recorded in no pending step.
        context.undoStep = findUndoData(command.undoId);
        if (context.undoStep)
            beginUndoEdits(*context.undoStep, param, command.change);
        // The registries' preset names of the group turn "User", in the same step.
        param.applyClientChange(&lock, command.change.group, context.undoStep);
        param.applyChange(command.change, &lock, context);
    });
    return nullptr;
}

CErrorList* CParamInterfaceBase::onResetParam()
{
    CResetParamMessage command;
    if (CErrorList* error = command.read(messageReader()))
        return error;
    withListenedParam(command.listenerId, [&](CAudioParam& param, CAudioParamLock& lock) {
        // Checked before any key is built, as beginResetEdits computes group + 1 and element + 1
        // from these numbers.
        if (!withinEditKeys(command.group, command.element))
            return;
        CAudioParamChangeContext context;
        context.undoStep = findUndoData(command.undoId);
        // The edits begin first, while the old values are still there to compare; without a
        // pending step the reset is applied with no gestures.
        if (context.undoStep)
            beginResetEdits(*context.undoStep, param, command.group, command.element, command.firstElement);
        param.resetValues(command.group, command.element, &lock, context, command.firstElement);
    });
    return nullptr;
}

} // namespace zek
