#pragma once
// CViewBaseState: the view layer of named view states. It owns the view's state record
// (CViewStateData, UI/Views/CViewStateData.h: named states, active states, bound
// commands, snapshots and morphs), made when the view first needs one; states and
// morphing arrive with the view states.
// Slots after the placement layer's: getFrameTime, onSetState, onTimer, onUnsetState.
//
// Threads: the UI thread.

#include "UI/Views/CViewBasePlacement.h"

namespace zek {

class CViewStateData;

class CViewBaseState : public CViewBasePlacement
{
public:
    // Deletes the state record.
    ~CViewBaseState() override;

    [[nodiscard]] CErrorList* init() override;
    // Child objects first (the view's states follow with the view states).
    [[nodiscard]] CErrorList* initChilds() override;

    // The current frame time in seconds; 0.0 here (CView: its window's).
    virtual double getFrameTime();
    // "set-state", "timer", "unset-state": nothing yet.
    [[nodiscard]] virtual CErrorList* onSetState(CVariantMap& arguments);
    [[nodiscard]] virtual CErrorList* onTimer();
    [[nodiscard]] virtual CErrorList* onUnsetState(CVariantMap& arguments);

    // Switch the blank-separated states on or off, then applyStates; toggleState tests the
    // whole text as one name. isImmediate skips cross-fades and morphs.
    [[nodiscard]] CErrorList* setStates(const CString& names, bool isImmediate);
    [[nodiscard]] CErrorList* unsetStates(const CString& names, bool isImmediate);
    [[nodiscard]] CErrorList* toggleState(const CString& name, bool isImmediate);
    // Recompute the states in effect and apply them.
    [[nodiscard]] CErrorList* applyStates(bool isImmediate);
    // Declare a named state from its defining object (CViewState), or forget it.
    [[nodiscard]] CErrorList* addViewState(const CString& name, CObject* definition);
    void removeViewState(const CString& name);
    // Bind a command object to an event name (once) and unbind it (CViewCommand).
    void addCommand(const CString& eventName, CObject* command);
    void removeCommand(const CString& eventName, CObject* command);
    // Run the commands bound to the event name with the event's arguments (may be null).
    [[nodiscard]] CErrorList* runCommand(const CString& eventName, CVariantMap* arguments);

    // The state record, or null while the view has none.
    CViewStateData* stateData() const { return mStateData; }
    // The state record, made on first use.
    CViewStateData* ensureStateData();

    static void registerClass(CClassInfo* classInfo);

protected:
    CViewBaseState() = default;

    ZEK_VIEW_TABLE_FORWARDERS(CViewBaseState)

private:
    CViewStateData* mStateData = nullptr; // owned; null until needed
};

} // namespace zek
