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
// Drawing (CViewDraw.cpp). The painter hands each view a render job (UI/Views/CRenderJob.h)
// per part of the window it covers and calls, in this order: setEffectivelyDisabled,
// prepareDraw (the view queues the image layers it will draw), beginDraw per job, and
// reads layer 1's opaque rectangle (getDrawLayerRect) to skip what the view covers.
// beginDraw puts between the painter and draw:
//   1. effective opacity below 0.99: the view draws into a copy of the target over the
//      job's clip (scratch 0), blended back at that opacity at the end;
//   2. no cross-fade running: the colour state and range of the "from" snapshot, draw;
//   3. a cross-fade at f: the "from" snapshot drawn into a copy (scratch 1) and blended
//      at 1 - f, then the "to" snapshot into a copy (scratch 2) blended at f; a side
//      whose weight is 0.01 or less is not drawn (its copy is still made);
//   the colour state of each draw travels in the job (colorStateIndex), since one view
//   may be drawn by several render threads at once; the table is not written;
//   4. "debug-area": layer 1 XORed with (255, 255, 64) on the job's own target.
// Draw layers: layer 0 is the clip rectangle, layer 1 the total rectangle with the
// opaque rectangle; controls add layers from 2 on (addDrawLayer, snapImageRect), each
// clipped by layer 0. All rectangles are whole window pixels.
// Colours: getSlotColor and getColorSlotColor resolve the colour table first; a null
// colour (no palette, a bad index without palette) draws nothing.
//
// Image-set frames (CViewImages.cpp): a frame is image index (+ the first image of the
// view's range with useRange) of "image-set"; no image set, an index outside the set or
// an empty image is no frame, and draws nothing. drawImageSetRange prepares the frame's
// layers for the window scale (CWindowSharedData::queueLayerPrepare) into a
// CPreparedImage, drawImageLayer blits it, once or tiled.
//
// Threads: the UI thread; beginDraw and the blits on the painter's render threads while
// the UI thread waits for them.

#include "Core/CArray.h"
#include "Core/CMap.h"
#include "Core/CStringMapOrder.h"
#include "Other/CLinearBitmap.h"
#include "UI/Views/CViewBase.h"
#include "UI/Window/CWindowLayerView.h"
#include "UI/Window/CWindowRenderer.h"

#include <cstdint>

namespace zek {

class CColor;
class CDynamicPalette;
class CImage;
class CImageLayer;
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

    // visibleRect := requestedRect inside the clipping layer's visible rectangle; when
    // nothing is left, width and height 0 at requestedRect's x and y.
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
    // "timer" (the window's "render"): a gradient animation step while one runs, then
    // the state morphs' step.
    [[nodiscard]] CErrorList* onTimer() override;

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
    // The root view of the outermost window above this view's window (the window's own
    // root view when it is the outermost), or null without a window; it keeps the map of
    // popups open by tag.
    CView* getMainRootView();
    // The view whose error popup the user sees for this one: the main root view (the
    // editor's error window belongs to its main window), or the view itself without one.
    CView& errorPopupView();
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
    // The layer at an index, or null outside the layers.
    CViewDrawLayer* drawLayer(int32_t index) const;
    CImageSet* imageSet() const { return mImageSet; }
    // Set by the painter before prepareDraw: the view or one of its parents is disabled.
    bool isEffectivelyDisabled() const { return mIsEffectivelyDisabled; }
    void setEffectivelyDisabled(bool disabled) { mIsEffectivelyDisabled = disabled; }
    // prepareDraw's result, kept by the painter for the paint.
    bool isDrawPrepared() const { return mIsDrawPrepared; }
    void setDrawPrepared(bool prepared) { mIsDrawPrepared = prepared; }

    // ---- draw layers ----------------------------------------------------------------------
    // Appends a zeroed layer; every layer after the first is clipped by layer 0. Its index.
    int32_t addDrawLayer();
    // Layers 2 and up: the rectangle (layout units, relative to the total rectangle's
    // top left) snapped to pixels like toPixelRect, moved by the total rectangle's
    // pixel origin, then clipped by layer 0. Layers 0 and 1 stay as they are.
    void snapImageRect(int32_t layerIndex, const CViewAreaRect& rect);
    // Layers 2 and up: requested and visible rectangles become empty (all zero).
    void clearDrawLayerRect(int32_t layerIndex);
    // The layer's visible rectangle moved by minus the origin and cut to the clip (job
    // coordinates); false, out untouched, when nothing is left (touching edges included).
    static bool clipDrawLayer(const CViewDrawLayer& layer, int32_t originX, int32_t originY,
                              const CLinearBitmap::CRect& clip, CLinearBitmap::CRect& out);
    static bool clipDrawLayer(const CViewDrawLayer& layer, const CRenderJob& job, CLinearBitmap::CRect& out);
    // The same for the view's layer at an index (false for an index without layer).
    bool clipDrawLayer(int32_t layerIndex, const CRenderJob& job, CLinearBitmap::CRect& out) const;
    // Layer 1's opaque rectangle moved by minus the origin; false when it has none.
    static bool getDrawLayerRect(const CViewDrawLayer& layer, int32_t originX, int32_t originY,
                                 CLinearBitmap::CRect& out);
    static bool getDrawLayerRect(const CViewDrawLayer& layer, const CRenderJob& job, CLinearBitmap::CRect& out);

    // ---- drawing (CViewDraw.cpp) --------------------------------------------------------
    // Draws the view into the job (see the file comment). The job's target is the same
    // bitmap afterwards; draw's error is passed on after the target is restored.
    [[nodiscard]] CErrorList* beginDraw(CRenderJob* job);
    // XOR (255, 255, 64) over the layer's rectangle in the job.
    void drawHighlight(CRenderJob* job, int32_t layerIndex);
    // Fills the layer's rectangle in the job (layer 1: the job's whole clip) with a shade
    // of the colour at the view's effective draw opacity; a disabled view takes the
    // table's disabled colour. Nothing for a null colour.
    void fillRect(CRenderJob* job, int32_t layerIndex, const CColor* color, uint32_t shadeIndex);
    // Colour i of the view's own colour names (or of its colour slots) for the colour
    // state in effect. Outside the table: "WRONG COLOR INDEX %i" (or "WRONG SLOT INDEX %i
    // (state %i) // %p") and the palette's filler colour, null without palette.
    CColor* getSlotColor(int32_t index);
    CColor* getColorSlotColor(int32_t index);
    // Chooses the shape's drawer by the flags; a filled thin column curve takes the
    // gradient from the view's total rectangle and the values given.
    void prepareShapeDraw(CLinearBitmap::CShape& shape, bool thin, bool columns, bool filled, bool weights,
                          double lowValue, double peakValue, double knee);
    // The shape's drawer on the job's target, points in window pixels, cut to the clip.
    void drawShape(CRenderJob* job, const CLinearBitmap::CShape& shape);
    // A horizontal (p1.x != p2.x, at p1.y) or vertical (at p1.x) line between two points
    // in window pixels, both ends included, cut to the job's clip; alpha is opacity times
    // the colour's opacity (nothing below 1/254). A null colour draws nothing.
    void drawLine(CRenderJob* job, CLinearBitmap::CPoint p1, CLinearBitmap::CPoint p2, const CColor* color,
                  uint32_t shadeIndex, double opacity);

    // ---- view states in the drawing (CViewDraw.cpp) -------------------------------------
    // UI thread, whenever the state snapshots change: enters their colour states in the
    // colour table (unless shared) and selects fromSnapshot's, so that the render threads
    // only look suffixes up. beginDraw carries the colour state of each side of a
    // cross-fade in the render job; the colour look-ups of a draw take the job's.
    void selectStateColors();
    // UI thread, in the prepare phase of a paint, before prepareDraw: selects the state
    // colours and resolves a stale colour table (new names, slots or states, another
    // palette, a gradient step), own or shared. Drawing then only reads the table: the
    // render threads that draw one view in several sectors never resolve it at once.
    void prepareColorsForDraw();

    // ---- image-set frames (CViewImages.cpp) ---------------------------------------------
    // A frame's layers prepared for drawing: its size in window pixels and one draw
    // record per layer in drawing order (count 0: nothing to draw). Refilled by every
    // drawImageSetRange; the records are valid for the paint they were prepared in.
    // The records come from the window shared data's pool, a fresh one per layer at each
    // refill; the prepared image only points to them.
    struct CPreparedImage
    {
        CPreparedImage() = default;
        CPreparedImage(const CPreparedImage&) = delete;
        CPreparedImage& operator=(const CPreparedImage&) = delete;
        ~CPreparedImage();

        uint32_t width = 0;
        uint32_t height = 0;
        CArray<CLinearBitmap::CLayerDraw*> layerDraws;
        int32_t count = 0;
    };
    // Places the frame inside the draw layer by alignment (-1 left/top, 0 centre, 1
    // right/bottom) in window pixels; out stays as it was without a frame. Layer 0 logs
    // "getAlignedImageCoords CLIP 0" and goes on.
    void getAlignedImageCoords(int32_t index, bool useRange, int32_t alignH, int32_t alignV, int32_t layerIndex,
                               CLinearBitmap::CPoint& out);
    // Prepares every layer of the frame: layer 0 in the colour given (when given), the
    // others in their colour slot's colour; a disabled view in its disabled colour.
    void drawImageSetRange(CPreparedImage& image, int32_t index, bool useRange, bool opacityAlone,
                           const CColor* color, double opacity);
    // One layer into the record of the slot, at opacity times the view's effective draw
    // opacity and the window's total scale. A null colour gives a record that draws
    // nothing. The slot gets a record of this paint from the window shared data's pool
    // (null without shared data); it is filled when the paint prepares its layers.
    void prepareImageLayer(CLinearBitmap::CLayerDraw*& slot, CImageLayer* layer, const CColor* color,
                           bool useTextColor, bool opacityAlone, double opacity);
    // Blits the prepared image with its frame origin at position (window pixels), inside
    // the layer's rectangle (layer 1: the job's clip); tiled along x and/or y over the
    // whole job from that position, each copy clipped to its own step of the grid.
    void drawImageLayer(CRenderJob* job, const CPreparedImage& image, CLinearBitmap::CPoint position,
                        int32_t layerIndex, bool tileX, bool tileY);
    // The colour (through getSlotColor) and sample shade of the frame's first layer;
    // null and 0 without a frame.
    void getImageSetFrame(int32_t index, bool useRange, CColor*& color, uint32_t& shade);
    // The frame's size, in window pixels when isScaled, else in layout units, truncated;
    // 0 by 0 without a frame.
    void getImageSetRange(int32_t index, bool useRange, double& width, double& height, bool isScaled);

    // ---- windows and popups from the view (CViewPopups.cpp) -----------------------------
    // A popup is named by its window tag (the template it is made from) and opened by
    // "popup-toggle" through the window shared data's opener, as "popup-<n>" under the
    // opener; the opener answers "popup-created". A local popup is remembered by the view
    // (localPopupWindow, isPopupOpen); another is remembered by tag in the root view of
    // the outermost window (popupWindows). Errors get this file's frame and the view's
    // full name.
    //
    // Answers the window closer's "pre-close-window": "confirm-close-window" (or
    // "deny-close-window") with "queue-id" and "window" on the closer named by
    // "window-closer", at once or through its event bridge.
    [[nodiscard]] CErrorList* answerCloseRequest(CVariantMap& arguments, bool confirm, bool bridged);
    // Shows the list's text (all lines with a log file, else the first) in the error
    // popup; false, nothing shown, for a null list. Takes the list.
    bool showErrorList(CErrorList* list, const CString& title, bool showCopyButton);
    // "popup-toggle" on the view itself for the popup "win-error-message-tag" with the
    // text; an error is printed and dropped.
    void showErrorPopup(const CString& text, const CString& title, bool showCopyButton);
    bool isPopupOpen() const { return mIsPopupOpen; }
    // The path of the local popup's window renderer, or null.
    const CString* localPopupWindow() const { return mLocalPopupWindow; }
    // Window tag -> window renderer path of the popups opened by tag (outermost root view).
    CMap<CString, CString>& popupWindows() { return mPopupWindows; }

    static CObject* create();
    static void registerClass(CClassInfo* classInfo);
    // The view core's type tags ("ui:view", "ui:view-color-slot", "ui:view-command",
    // "ui:view-state", "ui:state-switch"), for the application's start-up.
    static const CClassTableEntry* classTable();

protected:
    ZEK_VIEW_TABLE_FORWARDERS(CView)

private:
    // Frees the local popup's name and marks no popup open.
    void forgetLocalPopup();

    // Sets "ratio-x"/"ratio-y" to the visible fraction and keeps the offset inside.
    [[nodiscard]] CErrorList* updateAutoRatio(bool vertical);
    void dumpLine(const CString& text);
    // The image of the frame choice, or null.
    CImage* chooseImageSetFrame(int32_t index, bool useRange);
    // Selects the snapshot's colour state in the table (unless shared) and its range in
    // the job, then draws.
    [[nodiscard]] CErrorList* drawSnapshot(CRenderJob* job, const CString& colorState, const CString& range);
    // Where a primitive may draw for a layer: the job's clip for layer 1, else the layer
    // cut to the clip; false when that is empty.
    bool layerClip(const CRenderJob& job, int32_t layerIndex, CLinearBitmap::CRect& out) const;
    // The table's colour at index in an array of names x states, logging a bad index.
    CColor* tableColor(bool slots, int32_t index);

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
