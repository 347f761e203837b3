#pragma once
// Window events the controls raise on a window object by name ("constrain-window",
// "update-window-scale"): run through the object's class handler when it has one; a
// CWindowRenderer whose class does not handle the event gets the renderer call
// that does the same work instead (keeping the window on screen, re-applying the stored
// visual scale). Anything else hears nothing.
//
// Threads: the UI thread.

#include <cstdint>

namespace zek {

class CErrorList;
class CObject;
class CVariantMap;

// "constrain-window" without arguments; else CWindowRenderer::constrainToScreen.
[[nodiscard]] CErrorList* constrainWindow(CObject* window);
// "update-window-scale" with "mode" (1: the scale is about to change, 2: apply the
// stored scale); else, for mode 2 only, CWindowRenderer::updateVisualScale(false).
[[nodiscard]] CErrorList* updateWindowScale(CObject* window, int32_t mode);

} // namespace zek
