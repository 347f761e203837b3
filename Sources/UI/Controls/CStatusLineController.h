#pragma once
// CStatusLineController ("ui:status-line-controller"): the frame of a status or hint
// line at the bottom or top edge of its parent that moves out of the pointer's way:
// every "mouse-enter" flips its "placement" between "bottom" and "top" (anything other
// than "bottom" becomes "bottom"), after the view's own handling of the event. It adds
// no fields and no markup names to the frame's.
//
// Threads: the UI thread.

#include "UI/Controls/CFrame.h"

namespace zek {

class CStatusLineController : public CFrame
{
public:
    // The view's handling of "mouse-enter", then "placement" flipped, handler at once,
    // so the layout moves the line at its next update.
    [[nodiscard]] CErrorList* onMouseEnter() override;

    static CObject* create();
};

} // namespace zek
