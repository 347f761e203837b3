#pragma once
// CUIParamUndoGroup: gathers the changes that one user action makes through several UI
// parameters (possibly of different audio parameters) into one entry of the undo history.
// A control that edits many parameters at once owns one as a plain member.
//
// After begin the group always holds one open entry on the audio side. addParam makes a
// UI parameter's bridge record its changes under it (CParamBridge::setUndoId). commit
// names the entry after what changed - the first changed parameter's name (smallest group
// name first) + " change", then " (" + group name + ")" per group unless only
// single-group parameters were added - and submits it, or removes it when nothing
// changed; then it opens the next entry. restartMergeable does the same and opens the
// next entry mergeable, so the audio side can fold consecutive actions into one step.
//
// Threads: the UI thread; no lock. The group reports no errors.

#include "Core/CArray.h"
#include "Core/CMap.h"
#include "Core/CString.h"
#include "Core/CStringArray.h"
#include "Core/CStringMapOrder.h"

#include <cstdint>

namespace zek {

class CParamBridge;
class CParamInterfaceClient;
class CUIParam;

class CUIParamUndoGroup
{
public:
    // Group name -> the distinct names of the parameters that changed in it.
    using ChangeMap = CMap<CString, CStringArray>;

    CUIParamUndoGroup() noexcept = default;
    CUIParamUndoGroup(const CUIParamUndoGroup&) = delete;
    CUIParamUndoGroup& operator=(const CUIParamUndoGroup&) = delete;
    ~CUIParamUndoGroup() = default;

    // Remembers the client (not owned) and opens the first entry. Once, by the owner.
    void begin(CParamInterfaceClient* client);
    // A new entry with an empty title and merge key -1; returns its id.
    int32_t open(bool mergeable);
    // Nothing for a UI parameter without bridge or one added already.
    void addParam(CUIParam* param);
    void commit(const CString& title);
    void restartMergeable();
    // The bridges let go of the entry (kept open), params emptied.
    void release();
    // The open entry removed, the bridges let go, a new plain entry opened.
    void discard();

    int32_t undoId() const { return mUndoId; }
    int paramCount() const { return mParams.count(); }
    const ChangeMap& changes() const { return mChanges; }

private:
    // Steps 1 to 3 of a commit: the changes gathered, the entry submitted or removed.
    void close(const CString& title);
    // Every bridge lets go of the entry; params emptied.
    void letGo();
    // The bridge that records the changes of params[index] under the entry: the one it had
    // when it was added, found again by name (the parameter may have changed its bridge
    // since, and a bridge may be gone); null when there is none.
    CParamBridge* recordingBridge(int index) const;
    CString makeTitle(const CString& title) const;

    CArray<CUIParam*> mParams;  // not owned
    CStringArray mBridgeNames;  // the full name of each param's bridge when it was added
    CParamInterfaceClient* mClient = nullptr;  // not owned
    ChangeMap mChanges;
    bool mNoGroupedParams = true;
    int32_t mUndoId = -1;
};

} // namespace zek
