#pragma once
// CWindowRenderer: a window with its event handling and painting, named by the root
// view's attribute "window". So far what the view core asks of it: the events a view
// raises ("content-ready", "update-window-bounds", "update-window-origin",
// "move-mouse-cursor"), which do nothing yet, and the state a view reads (its window is
// open, the mouse is inside, its screen position, the system scale).
//
// Threads: the UI thread.

#include "Core/CObject.h"

namespace zek {

class CWindowRenderer : public CObject
{
public:
    bool isWindowOpen = false;
    bool isMouseInWindow = false;

    // The platform pixel scale of the window; 1.0 on this platform.
    double getSystemScale() const { return 1.0; }

    [[nodiscard]] virtual CErrorList* onContentReady();
    [[nodiscard]] virtual CErrorList* onUpdateWindowBounds();
    [[nodiscard]] virtual CErrorList* onUpdateWindowOrigin();
    [[nodiscard]] virtual CErrorList* onMoveMouseCursor(CVariantMap& arguments);

    static CObject* create();
    static void registerClass(CClassInfo* classInfo);
};

} // namespace zek
