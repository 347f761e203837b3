#pragma once
// CTextWrapperOwner: what a text wrapper (UI/Text/CTextWrapper.h) needs from the view
// that owns it. The text view implements it; tests implement it to watch what the
// wrapper asks for. All calls come on the UI thread, from inside wrapper operations.

namespace zek {

class CTextWrapperOwner
{
public:
    // A rectangle relative to the view's area, in device pixels.
    struct Rect
    {
        double x = 0.0;
        double y = 0.0;
        double width = 0.0;
        double height = 0.0;
    };

    virtual ~CTextWrapperOwner() = default;

    // The window's visual scale: the third value of the scale record of the owner's root
    // view area. Every scaled quantity of the wrapper uses it.
    virtual double visualScale() const = 0;

    // The layout engine's entry: flag the owner view's area and queue it on its value
    // graph's changed list (CValueGraph::queueAreaChanged), so that the view's
    // area-update handler runs at the next layout pass and refreshes the wrapper's
    // layout. Called when the active paragraph changes.
    virtual void queueAreaChanged() = 0;

    // The caret, selection or a paragraph band changed: the view refreshes its highlight
    // layers (they follow the caret and the selection), then flags that part of itself
    // for redraw.
    virtual void invalidateRect(const Rect& rect) = 0;

    // The whole text changed (undo, redo, paste): the view flags all of itself for
    // redraw.
    virtual void invalidateView() = 0;
};

} // namespace zek
