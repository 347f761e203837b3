/*
 * Collects the edits of several UI parameters into one undo entry held by the client. addParam
 * points a parameter's bridge at the open entry, close later asks the recorded bridges what
 * changed and submits or removes the entry, and letGo detaches them. commit and restartMergeable
 * run close, letGo and open in this order, because close reads mParams and mBridgeNames, which
 * letGo empties. The two arrays run in parallel: an index means the same parameter in both.
 */
#include "UI/Parameters/CUIParamUndoGroup.h"

#include "Audio/CAudioInterfaceClient.h"
#include "Other/CParamInterfaceClient.h"
#include "UI/Parameters/CParamBridge.h"
#include "UI/Parameters/CUIParam.h"

namespace zek {

namespace {

bool holdsName(const CStringArray& names, const CString& name)
{
    for (int32_t i = 0; i < names.count(); ++i) {
        if (CString::compare(names[i], name) == 0)
            return true;
    }
    return false;
}

} // namespace

void CUIParamUndoGroup::begin(CParamInterfaceClient* client)
{
    mClient = client;
    open(false);
}

int32_t CUIParamUndoGroup::open(bool mergeable)
{
    // Without a client the id is -1, which close and discard take as no open entry.
    mUndoId = mClient ? mClient->createUndoData(CString(), mergeable, -1) : -1;
    return mUndoId;
}

void CUIParamUndoGroup::addParam(CUIParam* param)
{
    CParamBridge* bridge = param ? param->bridge() : nullptr;
    if (!bridge || mParams.find(param) >= 0)
        return;
    mParams.add(param);
    mBridgeNames.add(bridge->getFullName());
    if (!bridge->isSingleGroup())
        mNoGroupedParams = false;
    bridge->setUndoId(mUndoId);
}

void CUIParamUndoGroup::close(const CString& title)
{
    // Cleared here and not at the end, so changes() still tells what the last commit held until
    // the next close or discard.
    mChanges.clear();
    if (mUndoId == -1)
        return;
    for (int i = 0; i < mParams.count(); ++i) {
        CUIParam* param = mParams[i];
        CParamBridge* bridge = recordingBridge(i);
        if (!bridge || !bridge->changed())
            continue;
        CAudioInterfaceClient* interfaceClient = bridge->client();
        const CString groupName = interfaceClient ? interfaceClient->getGroupName(param->group()) : CString();
        CStringArray& names = mChanges.findOrInsert(groupName)->value;
        const CString name = bridge->titleName();
        if (!holdsName(names, name))
            names.add(name);
    }
    if (mClient) {
        if (mChanges.isEmpty())
            mClient->removeUndoData(mUndoId);
        else
            mClient->submitUndoData(mUndoId, makeTitle(title));
    }
    mUndoId = -1;
}

CString CUIParamUndoGroup::makeTitle(const CString& title) const
{
    const ChangeMap::Node* first = mChanges.first();
    CString out = title;
    // Counts the names of the first group alone: the title "Edit" with just "Gain" there becomes
    // "Gain change", with two names it stays "Edit".
    if (first && first->value.count() >= 1 && (title.isEmpty() || first->value.count() == 1)) {
        out = first->value[0];
        out.append(" change");
    }
    if (!mNoGroupedParams) {
        for (const ChangeMap::Node* node = mChanges.first(); node; node = ChangeMap::next(node)) {
            out.append(" (");
            out.append(node->key);
            out.append(")");
        }
    }
    return out;
}

void CUIParamUndoGroup::letGo()
{
    // The bridges are detached before the arrays are emptied, since recordingBridge looks both up
    // by index.
    for (int i = 0; i < mParams.count(); ++i)
        if (CParamBridge* bridge = recordingBridge(i))
            bridge->setUndoId(-1);
    mParams.clear();
    mBridgeNames.clear();
    mNoGroupedParams = true;
}

CParamBridge* CUIParamUndoGroup::recordingBridge(int index) const
{
    CUIParam* param = mParams[index];
    CParamBridge* current = param->bridge();
    if (current && current->getFullName() == mBridgeNames[index])
        return current;
    return dynamic_cast<CParamBridge*>(param->findObject(mBridgeNames[index]));
}

void CUIParamUndoGroup::commit(const CString& title)
{
    close(title);
    letGo();
    open(false);
}

void CUIParamUndoGroup::restartMergeable()
{
    close(CString());
    letGo();
    open(true);
}

void CUIParamUndoGroup::release()
{
    // mUndoId stays, so parameters added later record under the same entry.
    letGo();
}

void CUIParamUndoGroup::discard()
{
    mChanges.clear();
    if (mUndoId != -1 && mClient)
        mClient->removeUndoData(mUndoId);
    mUndoId = -1;
    letGo();
    open(false);
}

} // namespace zek
