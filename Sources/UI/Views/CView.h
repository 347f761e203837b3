#pragma once
// CView ("ui:view"): the only concrete class of the view core and the base of every
// control. On top of the view layers (placement, state, control events) it links the
// view into its window: the window shared data, the window renderer named by the root
// view's "window" attribute, and in a root view the window's sector map. It keeps its
// rectangles as the layout engine reports them (onViewAreaUpdate), the pixel rectangles
// of its draw layers, the scroll ratios of a scrollable view and the notification
// "view-area-update", and offers the window services controls call.
//
// Virtual operations after CViewBase's, in slot order: dumpXML, the five drawing
// attributes, the eleven events (from "close-window" to "request-view-area-updates"),
// onViewAreaUpdate, draw, prepareDraw. Controls append theirs after these (the window
// layer's interface, CWindowLayerView, comes after them here).
//
// Window services never fail: without a renderer they do nothing or give their neutral
// value; errors of the events they raise are printed and dropped.
//
// Threads: the UI thread.

#include "Core/CArray.h"
#include "Core/CMap.h"
#include "Core/CStringMapOrder.h"
#include "UI/Views/CViewBase.h"
#include "UI/Window/CWindowLayerView.h"
#include "UI/Window/CWindowRenderer.h"

#include <cstdint>

namespace zek {

class CDynamicPalette;
class CImageSet;
class CRenderJob;
class CSectorMap;
class CStringArray;
class CViewColorTable;
class CWindowSharedData;

// A rectangle of whole window pixels.
struct CPixelRect
{
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;

    bool operator==(const CPixelRect& other) const = default;
};

// One draw layer: the rectangle a view asks for, what remains visible inside its
// clipping layer, and layer 1's opaque rectangle.
struct CViewDrawLayer : CZekMemAllocator
{
    CPixelRect requestedRect;
    CPixelRect visibleRect;
    int32_t clipLayer = -1; // the layer that clips this one; -1 none
    bool hasOpaqueRect = false;
    CPixelRect opaqueRect;

    // visibleRect := requestedRect inside the clipping layer's visible rectangle.
    void updateVisibleRect(const CArray<CViewDrawLayer*>& layers);
};

class CView : public CViewBase, public CWindowLayerView
{
public:
    CView();
    // Frees the draw layers, the local popup name and, in a root view, the sector map.
    ~CView() override;

    // The three passes: links and colour table; the compact size; the children, the
    // first layout of a root view, "view-ready".
    [[nodiscard]] CErrorList* init() override;
    [[nodiscard]] CErrorList* initRuntime() override;
    [[nodiscard]] CErrorList* initChilds() override;
    // Drops its own colour table, has the sector map forget the view, then the base.
    void notifyOwner() override;
    // On a root view: every sector under the root's own total rectangle is repainted and
    // forgets the view (the rectangle given is not used).
    void invalidateAreaRect(const CViewAreaRect& rect, CViewBasePlacement* view) override;
    // The layout pass, then the hover state when the view is under the mouse.
    [[nodiscard]] CErrorList* updateViewArea() override;
    // The window shared data's frame time in seconds.
    double getFrameTime() override;

    // ---- virtual operations, in slot order ------------------------------------------
    // Prints the subtree (object null: this view) at a depth with extra lines first.
    [[nodiscard]] virtual CErrorList* dumpXML(CObject* object, int32_t depth, const CStringArray* extraLines);
    [[nodiscard]] virtual CErrorList* attrColor(CVariant& value);
    [[nodiscard]] virtual CErrorList* attrDebugArea(CVariant& value);
    [[nodiscard]] virtual CErrorList* attrImageSet(CVariant& value);
    [[nodiscard]] virtual CErrorList* attrImageSetRange(CVariant& value);
    [[nodiscard]] virtual CErrorList* attrIsGradientAnimated(CVariant& value);
    [[nodiscard]] virtual CErrorList* onCloseWindow();
    [[nodiscard]] virtual CErrorList* onDropFiles(CVariantMap& arguments);
    [[nodiscard]] virtual CErrorList* onDynamicPaletteUpdated();
    [[nodiscard]] virtual CErrorList* onGradientTimer();
    [[nodiscard]] virtual CErrorList* onMinimizeWindow();
    [[nodiscard]] virtual CErrorList* onPreCloseWindow(CVariantMap& arguments);
    [[nodiscard]] virtual CErrorList* onPopupClosed();
    [[nodiscard]] virtual CErrorList* onPopupCreated(CVariantMap& arguments);
    [[nodiscard]] virtual CErrorList* onPopupToggle(CVariantMap& arguments);
    [[nodiscard]] virtual CErrorList* onPopupResult(CVariantMap& arguments);
    [[nodiscard]] virtual CErrorList* onRequestViewAreaUpdates();
    // The layout engine's report (window pixels). Overrides call this first.
    [[nodiscard]] virtual CErrorList* onViewAreaUpdate(const CViewAreaRect& total, const CViewAreaRect& clip);
    // Draws into a render job; nothing in CView.
    [[nodiscard]] virtual CErrorList* draw(CRenderJob* job);
    // Prepares the draw layers before painting; whether the view draws. True in CView.
    virtual bool prepareDraw();

    // Forwards to onViewAreaUpdate.
    CErrorList* handleViewAreaUpdate(const CViewAreaRect& total, const CViewAreaRect& clip) override;

    // ---- the window layer's view ----------------------------------------------------------
    CObject* viewObject() override { return this; }
    int32_t zIndex() const override { return CViewBasePlacement::zIndex(); }
    bool isDynamic() const override { return CViewBasePlacement::isDynamic(); }
    bool isDecorative() const override { return CViewBasePlacement::isDecorative(); }
    bool isClickThrough() const override { return CViewBaseCtlEvents::isClickThrough(); }
    double effectiveOpacity() const override { return CViewBasePlacement::effectiveOpacity(); }
    bool hasParentView() const override { return mParentView != nullptr; }
    bool isAreaEffectivelyVisible() const override;
    CRectD areaClipRect() const override;
    // The object named by the root view's "window", when it is a CWindowRenderer.
    CWindowRenderer* getWindowRenderer() override;
    CHIDInfo* getHIDInfo() override;
    CPointD getWindowPosition() override;
    double getSystemScale() override;
    // The renderer's system scale when its window is open, else 1.0.
    double getWindowPointerScale() override;
    void showCursor(bool show) override;
    // "update-window-origin", then "move-mouse-cursor" at the point in screen points.
    void moveMouseCursor(CPointD windowPixels) override;
    // moveMouseCursor of the point plus the origin of the view's total rectangle.
    void moveMouseCursorInView(CPointD point) override;

    // ---- further window services --------------------------------------------------------
    bool isMouseInWindow();
    // "move-mouse-cursor" with the screen point as given.
    void moveMouseCursorTo(CPointD screenPoint);
    // The mouse in window pixels (or relative to the view's clip or total rectangle);
    // (-1, -1) and false without an open window.
    bool getMousePosition(CPointD& point, bool useClip, bool isRelative);
    // The root view of the outermost window (this window's root view until windows nest).
    CView* getMainRootView();
    // Subscribes a handler of this view to the renderer's "render".
    void listenWindowRender(const CString& handlerName);
    // "update-scroller" on the view itself, through the event bridge.
    [[nodiscard]] CErrorList* updateScroller();
    // ".scroller-v.bar" of a scrollable view, or null.
    CView* getScrollerBarV();
    // "mouse-wheel" on that bar, when there is one.
    [[nodiscard]] CErrorList* forwardMouseWheel(CVariantMap& arguments);

    // Each edge to a multiple of 1/128, then to a whole pixel, both half away from zero.
    static CPixelRect toPixelRect(const CViewAreaRect& rect);

    // ---- fields ---------------------------------------------------------------------------
    CWindowSharedData* windowSharedData() const { return mWindowSharedData; }
    CSectorMap* sectorMap() const { return mSectorMap; }
    CView* parentView() const { return mParentView; }
    CView* rootView() const { return mRootView; }
    CViewColorTable* colorTable() const { return mColorTable; }
    bool isSharedColor() const { return mIsSharedColor; }
    bool isDebugArea() const { return mIsDebugArea; }
    bool isGradientAnimated() const { return mIsGradientAnimated; }
    bool isWindowDraggable() const { return mIsWindowDraggable; }
    bool isViewAreaUpdateRequested() const { return mIsViewAreaUpdateRequested; }
    const CViewAreaRect& clipRect() const { return mClipRect; }
    const CViewAreaRect& totalRect() const { return mTotalRect; }
    const CArray<CViewDrawLayer*>& drawLayers() const { return mDrawLayers; }
    // Adds a layer clipped by clipLayer (-1: none); its index.
    int32_t addDrawLayer(int32_t clipLayer);

    static CObject* create();
    static void registerClass(CClassInfo* classInfo);
    // The view core's type tags ("ui:view", "ui:view-color-slot", "ui:view-command",
    // "ui:view-state", "ui:state-switch"), for the application's start-up.
    static const CClassTableEntry* classTable();

protected:
    ZEK_VIEW_TABLE_FORWARDERS(CView)

private:
    // Sets "ratio-x"/"ratio-y" to the visible fraction and keeps the offset inside.
    [[nodiscard]] CErrorList* updateAutoRatio(bool vertical);
    void dumpLine(const CString& text);

    bool mIsDebugArea = false;
    CWindowSharedData* mWindowSharedData = nullptr;
    CSectorMap* mSectorMap = nullptr; // owned, root views only
    CArray<CViewDrawLayer*> mDrawLayers;  // owned
    CViewColorTable* mColorTable = nullptr; // owned unless mIsSharedColor
    double mGradientStartTime = 0.0;
    CImageSet* mImageSet = nullptr;
    bool mIsAutoRatioX = false;
    bool mIsAutoRatioY = false;
    bool mIsSharedColor = false;
    bool mIsEffectivelyDisabled = false;
    bool mIsGradientAnimated = false;
    bool mIsPopupOpen = false;
    bool mIsDrawPrepared = false;
    bool mIsViewAreaUpdateRequested = false;
    bool mIsWindowDraggable = false;
    CViewAreaRect mClipRect;
    CViewAreaRect mTotalRect;
    CMap<CString, CString> mPopupWindows;
    CView* mParentView = nullptr;
    CString* mLocalPopupWindow = nullptr; // owned
    CView* mRootView = nullptr;
};

} // namespace zek
