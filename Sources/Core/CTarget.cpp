// CTarget: target references, looked up afresh at every use.

#include "Core/CTarget.h"

#include "Core/CConsole.h"
#include "Core/CErrorList.h"
#include "Core/CObject.h"

#include <cstdio>

namespace zek {

namespace {

// One diagnostic line, each string argument in its 8-bit form, cut to the buffer.
void printTargetLine(const char* format, const CString& a)
{
    char line[CErrorList::kPrintBufferSize];
    // Each toNarrow temporary lives until the end of this statement, so its c_str pointer stays
    // valid during the call. snprintf ends the line with a zero byte even when it has to cut it.
    std::snprintf(line, sizeof line, format, a.toNarrow().c_str());
    CConsole::printLine(line, true);
}

void printTargetLine(const char* format, const CString& a, const CString& b)
{
    char line[CErrorList::kPrintBufferSize];
    std::snprintf(line, sizeof line, format, a.toNarrow().c_str(), b.toNarrow().c_str());
    CConsole::printLine(line, true);
}

} // namespace

CTargetBase::CTargetBase(CheckProc check, ObjectOfProc objectOf) noexcept : mCheck(check), mObjectOf(objectOf) {}

CTargetBase::~CTargetBase()
{
    release();
}

CString CTargetBase::getTargetName()
{
    if (!mOwner || mAttrName.isEmpty())
        return mDefaultName;
    CVariantMap::Node* attribute = mOwner->attributes().find(mAttrName);
    const CString* text = nullptr;
    if (attribute && attribute->value.readString(text))
        return *text;
    return CString();
}

void CTargetBase::init(CObject* owner, const CString& defaultName, const CString& changeEvent, CObject* listener,
                       const CString& attrName)
{
    mAttrName = attrName;
    mChangeEvent = changeEvent;
    mListener = listener ? listener : owner;
    mRequired = false;
    mTarget = nullptr;
    mDefaultName = defaultName;
    mOwner = owner;

    // getTargetName reads mOwner, mAttrName and mDefaultName, so all three must be set before this
    // call.
    const CString name = getTargetName();
    mListenPath = owner ? owner->makeFullPath(name) : CString();
    if (owner) {
        // mListenName still holds the name of the previous init here. When the name goes from a to
        // b, each remembered event is taken off the path of a and put on the path of b; an empty
        // name on either side skips that half.
        const CString oldPath = mListenName.isEmpty() ? CString() : owner->makeFullPath(mListenName);
        for (ListenMap::Node* entry = mListenMap.first(); entry; entry = ListenMap::next(entry)) {
            if (!mListenName.isEmpty())
                owner->unlistenObject(oldPath, entry->key);
            if (!name.isEmpty())
                owner->listenObject(mListenPath, entry->key, entry->value);
        }
    }
    // Must follow the loop, which needs the old name, and precede the event, so that a handler
    // calling init again starts from the name now in use.
    mListenName = name;
    notifyResolved();
}

void CTargetBase::listen(const CString& event, const CString& handler)
{
    mListenMap.findOrInsert(event)->value = handler;
    // Without an owner or a name the entry just waits in the map, and a later init subscribes it.
    const CString name = getTargetName();
    if (!name.isEmpty() && mOwner) {
        mListenPath = mOwner->makeFullPath(name);
        mOwner->listenObject(mListenPath, event, handler);
    }
    if (event == CString("view-area-update"))
        mViewAreaUpdates = true;
}

void* CTargetBase::resolveTarget()
{
    if (!mOwner) {
        if (mRequired)
            printTargetLine("Target object not found: %s (attr: %s)", getTargetName(), mAttrName);
        return nullptr;
    }
    CObject* found = mOwner->findObject(getTargetName());
    void* result = found ? mCheck(found) : nullptr;
    // Addresses are compared: null after null runs nothing, while going from A to B or from A to
    // null runs the event once.
    if (result != mTarget) {
        // Stored before the event runs, because notifyResolved reads mTarget. A handler that
        // resolves again and finds the same object then sees no difference, which ends the
        // recursion.
        mTarget = result;
        notifyResolved();
    }
    // The change event may have bound the reference again: check what it left.
    if (mRequired && !mTarget)
        printNotFound();
    return mTarget;
}

void* CTargetBase::getCheckedTarget()
{
    // For a required target, resolveTarget has already printed its not-found lines before the ones
    // below.
    if (void* target = resolveTarget())
        return target;
    CConsole::printLine("NULL pointer usage detected!", true);
    if (mOwner)
        printTargetLine("Owner: %s", mOwner->getFullName());
    printTargetLine("ObjectName: %s", getTargetName());
    return nullptr;
}

void CTargetBase::printNotFound()
{
    printTargetLine("Target object not found: %s (attr: %s)", getTargetName(), mAttrName);
    if (mOwner)
        printTargetLine("Owner: %s", mOwner->getFullName());
}

void CTargetBase::notifyResolved()
{
    if (!mChangeEvent.isEmpty() && mListener)
        CErrorList::printAndRelease(mListener->runEvent(mChangeEvent));
    // Tested after the change event, so it sees the target the handler left. During init mTarget
    // starts as null, and no request goes out unless the handler has resolved a target.
    if (mViewAreaUpdates && mTarget) {
        if (CObject* object = mObjectOf(mTarget))
            CErrorList::printAndRelease(object->runEvent(CString("request-view-area-updates")));
    }
}

void CTargetBase::release()
{
    // Has to come before the clearing below, since unsubscribing needs the owner, the path and the
    // keys of mListenMap.
    if (!mListenPath.isEmpty()) {
        if (mOwner) {
            for (ListenMap::Node* entry = mListenMap.first(); entry; entry = ListenMap::next(entry))
                mOwner->unlistenObject(mListenPath, entry->key);
        }
        mListenPath = CString();
    }
    mAttrName = CString();
    mChangeEvent = CString();
    mDefaultName = CString();
    mListener = nullptr;
    mTarget = nullptr;
    mOwner = nullptr;
    mRequired = false;
    mViewAreaUpdates = false;
    mListenMap.clear();
}

} // namespace zek
