#pragma once
// CViewBasePlacement: the lowest view layer. It gives every view its layout area (a
// CViewArea in the value graph of its window, UI/Layout/CViewArea.h), its links to the
// parent view and to the root view of its window, its stacking order (z-index), its
// flags, its opacity and draw opacity with their effective values, and its redraw
// requests. Its attribute setters turn the placement and size attributes of markup into
// calls on the area.
//
// The layer is abstract: invalidateAreaRect and updateViewArea are the window's and are
// implemented by CView (UI/Views/CView.h). The order of the virtual operations below is
// fixed (controls override them by slot): getCoverOpacity, setDisabled, the 32 attribute
// setters in the order of the name table, invalidateAreaRect, updateViewArea,
// onDisabledChanged.
//
// Units: lengths in markup are design units; the "scaled" setters multiply them by the
// window scale (the root area's total scale) before they reach the area, which keeps
// them in design units so that later scale changes follow.
//
// Attributes set before init are held back by the object model and run at initRuntime,
// after init has made the area: every setter relies on the area.
//
// Threads: the UI thread only; no lock.

#include "Core/CArray.h"
#include "Core/CObject.h"
#include "UI/Layout/CViewAreaUpdateHandler.h"

#include <cstdint>

// Table handlers of the view layers: each calls one virtual operation and, when it fails,
// adds a frame naming the header the macro is expanded in (no object name). Expanded once
// in each layer's header, inside the class.
#define ZEK_VIEW_TABLE_FORWARDERS(Class)                                                     \
    template <::zek::CErrorList* (Class::*Method)(::zek::CVariant&)>                         \
    [[nodiscard]] static ::zek::CErrorList* forwardAttr(::zek::CObject* object, ::zek::CVariant& value) \
    {                                                                                        \
        if (::zek::CErrorList* error = (static_cast<Class*>(object)->*Method)(value))        \
            return ZEK_PASS_ON(error);                                                       \
        return nullptr;                                                                      \
    }                                                                                        \
    template <::zek::CErrorList* (Class::*Method)()>                                         \
    [[nodiscard]] static ::zek::CErrorList* forwardEvent(::zek::CObject* object)             \
    {                                                                                        \
        if (::zek::CErrorList* error = (static_cast<Class*>(object)->*Method)())             \
            return ZEK_PASS_ON(error);                                                       \
        return nullptr;                                                                      \
    }                                                                                        \
    template <::zek::CErrorList* (Class::*Method)(::zek::CVariantMap&)>                      \
    [[nodiscard]] static ::zek::CErrorList* forwardEventArgs(::zek::CObject* object, ::zek::CVariantMap& arguments) \
    {                                                                                        \
        if (::zek::CErrorList* error = (static_cast<Class*>(object)->*Method)(arguments))    \
            return ZEK_PASS_ON(error);                                                       \
        return nullptr;                                                                      \
    }

namespace zek {

class CViewArea;

class CViewBasePlacement : public CObject, public CViewAreaUpdateHandler
{
public:
    // Destroys the area.
    ~CViewBasePlacement() override;

    // Links the view into its window (see the .cpp for the steps); the first failure is
    // returned with this layer's frame.
    [[nodiscard]] CErrorList* init() override;

    // ---- virtual operations, in slot order ------------------------------------------
    // Read by the window's painter: the opaque rectangle covers what lies below only at
    // 0.99 or more. 0.0 here.
    virtual double getCoverOpacity();
    // Disables or enables the view: "mouse-exit", redraw of the view and its subtree,
    // onDisabledChanged. Nothing when unchanged. The new flag stays also on an error.
    [[nodiscard]] virtual CErrorList* setDisabled(bool disabled);
    [[nodiscard]] virtual CErrorList* attrAlignmentH(CVariant& value);
    [[nodiscard]] virtual CErrorList* attrAlignmentV(CVariant& value);
    [[nodiscard]] virtual CErrorList* attrCompactWidth(CVariant& value);
    [[nodiscard]] virtual CErrorList* attrCompactHeight(CVariant& value);
    [[nodiscard]] virtual CErrorList* attrDrawOpacity(CVariant& value);
    [[nodiscard]] virtual CErrorList* attrInlineAlignmentH(CVariant& value);
    [[nodiscard]] virtual CErrorList* attrInlineAlignmentV(CVariant& value);
    [[nodiscard]] virtual CErrorList* attrInnerBorder(CVariant& value);
    [[nodiscard]] virtual CErrorList* attrIsDisabled(CVariant& value);
    [[nodiscard]] virtual CErrorList* attrIsHidden(CVariant& value);
    [[nodiscard]] virtual CErrorList* attrIsInlineVertical(CVariant& value);
    [[nodiscard]] virtual CErrorList* attrIsNewInlineRow(CVariant& value);
    [[nodiscard]] virtual CErrorList* attrIsVisible(CVariant& value);
    [[nodiscard]] virtual CErrorList* attrMaxWidth(CVariant& value);
    [[nodiscard]] virtual CErrorList* attrMaxHeight(CVariant& value);
    [[nodiscard]] virtual CErrorList* attrMinRatioX(CVariant& value);
    [[nodiscard]] virtual CErrorList* attrMinRatioY(CVariant& value);
    [[nodiscard]] virtual CErrorList* attrMinWidth(CVariant& value);
    [[nodiscard]] virtual CErrorList* attrMinHeight(CVariant& value);
    [[nodiscard]] virtual CErrorList* attrOffsetX(CVariant& value);
    [[nodiscard]] virtual CErrorList* attrOffsetY(CVariant& value);
    [[nodiscard]] virtual CErrorList* attrOpacity(CVariant& value);
    [[nodiscard]] virtual CErrorList* attrOpaqueBorder(CVariant& value);
    [[nodiscard]] virtual CErrorList* attrOuterBorder(CVariant& value);
    [[nodiscard]] virtual CErrorList* attrPlacement(CVariant& value);
    [[nodiscard]] virtual CErrorList* attrRatioX(CVariant& value);
    [[nodiscard]] virtual CErrorList* attrRatioY(CVariant& value);
    [[nodiscard]] virtual CErrorList* attrScrollerWidth(CVariant& value);
    [[nodiscard]] virtual CErrorList* attrScrollerHeight(CVariant& value);
    [[nodiscard]] virtual CErrorList* attrSpread(CVariant& value);
    [[nodiscard]] virtual CErrorList* attrWidth(CVariant& value);
    [[nodiscard]] virtual CErrorList* attrHeight(CVariant& value);
    // Called on a root view: a window rectangle must be repainted for one of its views.
    virtual void invalidateAreaRect(const CViewAreaRect& rect, CViewBasePlacement* view) = 0;
    // Runs the layout pass for the view and refreshes the hover state.
    [[nodiscard]] virtual CErrorList* updateViewArea() = 0;
    // Tells the child views, in child order, that the disabled state changed; the first
    // error stops. Overrides call the base first.
    [[nodiscard]] virtual CErrorList* onDisabledChanged();

    // ---- redraw requests --------------------------------------------------------------
    // The whole view, when it is not being painted and is effectively visible.
    void invalidateArea();
    // A rectangle in the view's own coordinates (dropped while the whole view is dirty,
    // while it is painted, or when narrower or lower than 1e-5).
    void invalidateRect(const CViewAreaRect& rect);
    // invalidateArea for every descendant view, depth first.
    void invalidateChilds();

    // ---- opacity ------------------------------------------------------------------------
    // Store a changed value (not clamped), recompute the effective value, redraw.
    void setOpacity(double opacity);
    void setDrawOpacity(double opacity);
    // The product over the view and its ancestor views; a changed value goes on to the
    // child views.
    void updateEffectiveOpacity();
    void updateEffectiveDrawOpacity();

    // The layout pass of the view's window; its error gets this layer's frame.
    [[nodiscard]] CErrorList* updateArea();

    // ---- parsing --------------------------------------------------------------------------
    struct CBorder
    {
        double left = 0.0;
        double top = 0.0;
        double right = 0.0;
        double bottom = 0.0;
    };
    // The border text of "inner-border", "opaque-border", "outer-border" and "spread":
    // blank-separated parts, each side letters (L T R B, either case) and "*" (add)
    // followed by a number; a part without letters names all four sides. A malformed
    // number prints "Invalid border syntax: '<text>' (2)" and ends the parse, keeping
    // what was read. scale multiplies by the window scale, round rounds half away from
    // zero.
    CBorder parseBorder(const CString& text, bool round, bool scale);
    // The number before the last character times 0.01 (0 when it does not parse).
    static double parsePercent(const CString& text);
    // The root area's total scale (visual scale times backing scale); 1 without an area.
    double windowScale() const;

    // ---- fields read by the view, the painter and the sector map ------------------------
    CViewArea* area() const { return mArea; }
    CViewBasePlacement* parentView() const { return mParentView; }
    CViewBasePlacement* rootView() const { return mRootView; }
    int32_t zIndex() const { return mZIndex; }
    bool isDecorative() const { return mIsDecorative; }
    bool isDynamic() const { return mIsDynamic; }
    bool isScrollable() const { return mIsScrollable; }
    bool isDisabled() const { return mDisabled; }
    // The view or one of its parents is disabled.
    bool isDisabledInChain() const
    {
        for (const CViewBasePlacement* view = this; view; view = view->mParentView)
            if (view->mDisabled)
                return true;
        return false;
    }
    double opacity() const { return mOpacity; }
    double effectiveOpacity() const { return mEffectiveOpacity; }
    double drawOpacity() const { return mDrawOpacity; }
    double effectiveDrawOpacity() const { return mEffectiveDrawOpacity; }
    // The painter's: negative while it paints the view, then its pass number.
    int32_t redrawStamp() const { return mRedrawStamp; }
    void setRedrawStamp(int32_t stamp) { mRedrawStamp = stamp; }
    bool isWholeViewDirty() const { return mWholeViewDirty; }
    void setWholeViewDirty(bool dirty) { mWholeViewDirty = dirty; }
    CArray<CViewAreaRect>& dirtyRects() { return mDirtyRects; }

    static void registerClass(CClassInfo* classInfo);

protected:
    CViewBasePlacement();

    ZEK_VIEW_TABLE_FORWARDERS(CViewBasePlacement)

private:
    // Z-index from the "z-index" text (topmost, relative to another view, or the default).
    void initZIndex();
    // The width and height setters share their grammar; height says which axis.
    [[nodiscard]] CErrorList* setSize(CVariant& value, bool height);
    // "min-width"/"min-height" and "max-width"/"max-height".
    void setMinSize(CVariant& value, bool height);
    void setMaxSize(CVariant& value, bool height);
    // Moves an "inline" view to the placement given (for "full-simple" and "compact n%").
    [[nodiscard]] CErrorList* leaveInline(const char* placement);
    // An alignment keyword as -1, 0 or 1; false when the text is none of the three.
    static bool alignmentCode(const CString& text, const char* low, const char* high, int32_t& code);

    int32_t mRedrawStamp = 0;
    CArray<CViewAreaRect> mDirtyRects;
    double mDrawOpacity = 1.0;
    double mEffectiveDrawOpacity = 1.0;
    bool mIsDecorative = false;
    bool mDisabled = false;
    bool mIsDynamic = false;
    bool mWholeViewDirty = false;
    bool mIsScrollable = false;
    double mOpacity = 1.0;
    double mEffectiveOpacity = 1.0;
    CViewBasePlacement* mParentView = nullptr;
    CViewBasePlacement* mRootView = nullptr;
    CViewArea* mArea = nullptr; // owned
    int32_t mZIndex = 0;
};

} // namespace zek
