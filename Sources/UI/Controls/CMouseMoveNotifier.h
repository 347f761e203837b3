#pragma once
// CMouseMoveNotifier ("ui:mouse-move-notifier"): an invisible view laid over another
// that passes on every mouse event it receives instead of handling it: with
// "is-send-to-parent" to its parent view under the event's own name (with the same
// argument map), then to the view named by "target-view" under the name its markup
// gives for that event ("mouse-press-event" and so on; empty: not forwarded). A failure
// on the parent stops the forwarding before the target. Markup commands bound to mouse
// events on the notifier itself do not run, and it keeps no hover or press state.
//
// Settings are read once by init; the target is looked up again at each event, so a
// target made or replaced later is found. Markup names: the plain view's.
//
// Threads: the UI thread.

#include "Core/CTarget.h"
#include "UI/Views/CView.h"

#include <cstdint>

namespace zek {

class CMouseMoveNotifier : public CView
{
public:
    // The fifteen mouse events, in the order of their target-name attributes.
    static constexpr int32_t kMouseEventCount = 15;
    // Each incoming event's name and the attribute naming its event on the target.
    struct CForwardedEvent
    {
        const char* eventName;
        const char* targetNameAttribute;
    };
    static const CForwardedEvent kForwardedEvents[kMouseEventCount];

    CMouseMoveNotifier();
    ~CMouseMoveNotifier() override;

    // CView::init, then the parent (when sending to it), the target names and the target.
    [[nodiscard]] CErrorList* init() override;

    [[nodiscard]] CErrorList* onMouseCancel() override;
    [[nodiscard]] CErrorList* onMouseCancelR() override;
    [[nodiscard]] CErrorList* onMouseEnter() override;
    [[nodiscard]] CErrorList* onMouseEnterTop() override;
    [[nodiscard]] CErrorList* onMouseExit() override;
    [[nodiscard]] CErrorList* onMouseExitTop() override;
    [[nodiscard]] CErrorList* onMouseTopExit() override;
    [[nodiscard]] CErrorList* onMouseMove(CVariantMap& arguments) override;
    [[nodiscard]] CErrorList* onMousePress(CVariantMap& arguments) override;
    [[nodiscard]] CErrorList* onMousePressR(CVariantMap& arguments) override;
    [[nodiscard]] CErrorList* onMouseRelease(CVariantMap& arguments) override;
    [[nodiscard]] CErrorList* onMouseReleaseR(CVariantMap& arguments) override;
    [[nodiscard]] CErrorList* onMouseWheel(CVariantMap& arguments) override;
    [[nodiscard]] CErrorList* onMouseXbuttonPress(CVariantMap& arguments) override;
    [[nodiscard]] CErrorList* onMouseXbuttonRelease(CVariantMap& arguments) override;

    // Forwards the event (index into kForwardedEvents) without or with its argument map.
    [[nodiscard]] CErrorList* forwardEvent(int32_t event);
    [[nodiscard]] CErrorList* forwardEventArgs(int32_t event, CVariantMap& arguments);

    // The name the target hears for an event, as init read it.
    const CString& targetEventName(int32_t event) const { return mTargetEventNames[event]; }

    static CObject* create();

private:
    [[nodiscard]] CErrorList* forward(int32_t event, CVariantMap* arguments);

    CString mTargetEventNames[kMouseEventCount];
    CView* mParent = nullptr; // the parent view when sending to it; not owned
    CTarget<CView*> mTargetView; // "target-view"
};

} // namespace zek
