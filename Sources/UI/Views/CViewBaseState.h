#pragma once
// CViewBaseState: the view layer of named view states and of the commands bound to a
// view's events. It owns the view's state record (CViewStateData, UI/Views/
// CViewStateData.h), made by init when the view has a "color-state", an
// "image-set-range" or "has-view-states", or later by the first addViewState or
// addCommand; without one, setStates, unsetStates and runCommand do nothing.
//
// States. A state is declared by an object (normally a "ui:view-state" child) whose
// "state-attrs" names the attributes it sets, with "duration" and "morph-duration".
// applyStates starts from the view's own values (taken when a state was declared), goes
// through the active states in ascending name order (a later state overrides; a
// "color-state" is appended, or replaces everything before it when it begins with "/";
// the last state decides both durations) and applies the result:
//   - "color-state" and "image-set-range" make a new snapshot, cross-faded over
//     "morph-duration" by the drawing; a request during a fade waits behind it, and the
//     last twentieth of a fade is skipped;
//   - "opacity", "width" and "height" are eased over "duration" (a half cosine);
//   - any other attribute is set at once, handler run.
// Morphs run on the window's "render" event (the view's "timer" handler, subscribed
// only while a morph runs), on getFrameTime. When none is left running, the commands of
// "state-ready" run. isImmediate makes both durations 0.
//
// Commands (runCommand): the objects bound to an event name run in order of
// registration; each may be conditional on an active or inactive state (and then never
// runs while a morph is running), and does, in this order: "run-event" on each target
// (parameters from "run-event-params", arguments forwarded by
// "run-event-forward-params", posted through the target's bridge with
// "is-run-event-bridged"), "set-state", "unset-state", "toggle-state" on "state-target",
// "set-attr", "toggle-attr", "reset-shared-attr". The first error ends the run; what ran
// before it stays.
//
// Slots after the placement layer's: getFrameTime, onSetState, onTimer, onUnsetState.
// Errors come back with a frame naming this layer's source and the view.
//
// Threads: the UI thread.

#include "UI/Views/CViewBasePlacement.h"

namespace zek {

class CViewStateData;
struct CViewMorph;
struct CViewStateSnapshot;

class CViewBaseState : public CViewBasePlacement
{
public:
    // Deletes the state record.
    ~CViewBaseState() override;

    [[nodiscard]] CErrorList* init() override;
    // Child objects first (so every state and command is declared), then applyStates.
    [[nodiscard]] CErrorList* initChilds() override;

    // The current frame time in seconds; 0.0 here (CView: its window's).
    virtual double getFrameTime();
    // "set-state" and "unset-state" (argument "state"): setStates and unsetStates, not
    // immediate. "timer": the window's "render" while a user of it runs (useWindowRender);
    // here one step of the running morphs.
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
    // Declare a named state from its defining object (CViewState), replacing an earlier
    // one of the name, and record the view's own values of what it sets; or forget it
    // (the recorded values stay).
    [[nodiscard]] CErrorList* addViewState(const CString& name, CObject* definition);
    void removeViewState(const CString& name);
    // Bind a command object to an event name (once) and unbind it (CViewCommand).
    void addCommand(const CString& eventName, CObject* command);
    void removeCommand(const CString& eventName, CObject* command);
    // Run the commands bound to the event name with the event's arguments (may be null).
    [[nodiscard]] CErrorList* runCommand(const CString& eventName, CVariantMap* arguments);

    // The state record, or null while the view has none.
    CViewStateData* stateData() const { return mStateData; }
    // The state record, made on first use with empty snapshots.
    CViewStateData* ensureStateData();
    // Whether the named state is active.
    bool isStateActive(const CString& name) const;

    static void registerClass(CClassInfo* classInfo);

protected:
    CViewBaseState() = default;

    // Users of the window's "render". The object model keeps one handler per sender and
    // event, so the state morphs and the gradient animation (CView) share one
    // subscription of "timer", made while any of them runs and removed when none does.
    static constexpr uint8_t kRenderForMorphs = 1;
    static constexpr uint8_t kRenderForGradient = 2;
    void useWindowRender(uint8_t user, bool inUse);
    bool usesWindowRender(uint8_t user) const { return (mRenderUsers & user) != 0; }

    ZEK_VIEW_TABLE_FORWARDERS(CViewBaseState)

private:
    // The state's "state-attrs" with their texts, plus "duration" and "morph-duration".
    [[nodiscard]] static CErrorList* readStateAttrs(CObject* definition, CVariantMap& out);
    void startStateMorph(const CViewStateSnapshot& snapshot, double duration);
    void stepStateMorph();
    [[nodiscard]] CErrorList* startAttrMorph(CViewMorph& morph, const CString& name, const CString& target,
                                             double duration);
    [[nodiscard]] CErrorList* stepAttrMorphs();
    [[nodiscard]] CErrorList* stepAttrMorph(CViewMorph& morph, double now);
    // After a morph start: subscribe while something runs, else "state-ready".
    [[nodiscard]] CErrorList* followMorphStart();
    // The window named by the root view's "window" (empty without a root view).
    CString renderWindowName();
    // The snapshots changed: the view's drawing learns their colour states.
    void snapshotsChanged();
    // One command object for the event (the arguments may be null).
    [[nodiscard]] CErrorList* runOneCommand(CObject* command, const CString& eventName, CVariantMap* arguments);
    [[nodiscard]] CErrorList* runEventOnTargets(CObject* command, const CString& eventName, CVariantMap* arguments);

    CViewStateData* mStateData = nullptr; // owned; null until needed
    uint8_t mRenderUsers = 0;              // kRenderFor... bits
    CString mRenderWindow;                 // the window subscribed to; empty: none
};

} // namespace zek
