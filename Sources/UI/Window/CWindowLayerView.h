#pragma once
// CWindowLayerView: what the window layer (sector map, drag tracking, interval timer)
// reads of a view and asks of it. The view core's CView implements it beside its CObject
// base; the window layer finds it on an object with a cross-cast, so it never depends on
// the view core's own classes.
//
// Rectangles are the view area's, in device pixels of the window (x right, y down).
//
// Threads: the UI thread.

#include "Platform/WindowSystem.h"

#include <cstdint>

namespace zek {

class CHIDInfo;
class CObject;

// Rectangles and points of window pixels, top-left origin (the window system's types of
// doubles, read with this layer's convention).
using CRectD = platform::CRectF;
using CPointD = platform::CPointF;

class CWindowLayerView
{
public:
    virtual ~CWindowLayerView() = default;

    // The view as an object of the tree.
    virtual CObject* viewObject() = 0;

    // ---- read by the sector map -------------------------------------------------------
    // "z-index".
    virtual int32_t zIndex() const = 0;
    // "is-dynamic", inherited from the parent, cleared by "is-force-non-dynamic".
    virtual bool isDynamic() const = 0;
    // "is-decorative", "is-click-through".
    virtual bool isDecorative() const = 0;
    virtual bool isClickThrough() const = 0;
    // The view's own opacity times its parents'.
    virtual double effectiveOpacity() const = 0;
    // Whether the view has a placement parent (a view of the same window).
    virtual bool hasParentView() const = 0;
    // The text view answers true: its right clicks keep the key focus where it is, and
    // only it gets the auto-click.
    virtual bool isTextView() const { return false; }
    // The area's effective visibility and clip rectangle.
    virtual bool isAreaEffectivelyVisible() const = 0;
    virtual CRectD areaClipRect() const = 0;

    // ---- window services --------------------------------------------------------------
    // The window renderer (named by the root view's "window" attribute), or null.
    virtual CObject* getWindowRenderer() = 0;
    // The input record of the view's window, or null without a window.
    virtual CHIDInfo* getHIDInfo() = 0;
    // The screen position of the view's window in points; (0, 0) without an open window.
    virtual CPointD getWindowPosition() = 0;
    // Device pixels per point of the view's window (the first entry of its scale record).
    virtual double getSystemScale() = 0;
    // The pointer scale of the view's window (1.0 for this program's windows).
    virtual double getWindowPointerScale() = 0;
    // Counted show or hide of the mouse cursor.
    virtual void showCursor(bool show) = 0;
    // Moves the cursor to a point in window pixels.
    virtual void moveMouseCursor(CPointD windowPixels) = 0;
    // Moves the cursor to a point relative to the view's on-screen rectangle.
    virtual void moveMouseCursorInView(CPointD point) = 0;

    // Helpers over the object tree.
    // The "hint" attribute is not empty.
    bool hasHint();
    // The nearest owner object that is a view, or null.
    CWindowLayerView* ownerView();
    // The view of an object (a cross-cast), or null.
    static CWindowLayerView* fromObject(CObject* object);
};

} // namespace zek
