/*
 * Supplies the factories that create three controls with no behaviour of their own beyond their
 * base classes, and the table of attribute names for the notifier's mouse events.
 */
#include "UI/Controls/CPlainControls.h"

namespace zek {

CObject* CSpotlightBase::create()
{
    return new CSpotlightBase();
}

CObject* CStatusLineController::create()
{
    return new CStatusLineController();
}

// Index i here belongs to mEventTexts[i], so moving a name shifts what its slot stands for.
const char* const CMouseMoveNotifier::kMouseEventAttributes[kMouseEventCount] = {
    "mouse-cancel-event",  "mouse-cancel-r-event",   "mouse-enter-event",           "mouse-enter-top-event",
    "mouse-exit-event",    "mouse-exit-top-event",   "mouse-top-exit-event",        "mouse-move-event",
    "mouse-press-event",   "mouse-press-r-event",    "mouse-release-event",         "mouse-release-r-event",
    "mouse-wheel-event",   "mouse-xbutton-press-event", "mouse-xbutton-release-event",
};

CMouseMoveNotifier::CMouseMoveNotifier() = default;

CObject* CMouseMoveNotifier::create()
{
    return new CMouseMoveNotifier();
}

} // namespace zek
