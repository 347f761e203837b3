/*
 * Ties a view to its window and turns the layout engine's reports into what the painter and the
 * events need. init resolves the links (shared data, root, parent, colour table) and adds the two
 * basic draw layers; after that, a layout report enters at onViewAreaUpdate and flows through the
 * draw layers, the root's sector map, the stored rectangles, the events and, for a scrollable
 * view, the scroll ratios. The stored rectangles serve as the previous state in the next report,
 * so the order of the steps matters. The window services look the renderer up by name on each call
 * and fall back to a neutral value without one. The dump and the class registration at the end
 * stand apart from this flow.
 */
#include "UI/Views/CView.h"

#include "Core/CStringArray.h"
#include "Core/Rounding.h"
#include "UI/Colors/CDynamicPalette.h"
#include "UI/Layout/CViewArea.h"
#include "UI/Views/CStateSwitch.h"
#include "UI/Views/CViewColorSlot.h"
#include "UI/Views/CViewCommand.h"
#include "UI/Views/CViewState.h"
#include "UI/Views/CViewColorTable.h"
#include "UI/Views/ViewConsole.h"
#include "UI/Window/CSectorMap.h"
#include "UI/Window/CWindowRenderer.h"
#include "UI/Window/CWindowSharedData.h"

#include <cmath>
#include <cstdio>

namespace zek {

namespace {

// The tolerance grows with the operands and is about one double rounding step, so it absorbs
// arithmetic noise and no real movement: near 100 it is about 4.4e-14. Two zeros are equal, since
// 0 <= 0 holds, but zero and a tiny non-zero value are not.
bool sameValue(double a, double b)
{
    return std::fabs(a - b) <= (std::fabs(a) + std::fabs(b)) * 2.2204461e-16;
}

bool sameRect(const CViewAreaRect& a, const CViewAreaRect& b)
{
    return sameValue(a.x, b.x) && sameValue(a.y, b.y) && sameValue(a.width, b.width) && sameValue(a.height, b.height);
}

CRectD toRectD(const CViewAreaRect& r)
{
    return CRectD{r.x, r.y, r.width, r.height};
}

// Half away from zero, first to 1/128, then to a whole number.
int32_t pixelEdge(double v)
{
    // The first rounding pulls values just below a half onto it, so noise in the layout does not
    // flip an edge: 2.497 * 128 = 319.6 becomes 320, which is 2.5 and rounds to 3, while rounding
    // 2.497 directly would give 2.
    return roundToInt32(roundHalfAway(v * 128.0) / 128.0);
}

// a inside b; with nothing left, a's position with width and height 0.
CPixelRect intersectLayer(const CPixelRect& a, const CPixelRect& b)
{
    // With a = (10, 10, 20 x 20) and b = (0, 0, 15 x 40) the edges are left 10, top 10, right 15
    // and bottom 30, so the result is (10, 10, 5 x 20).
    const int32_t left = std::max(a.x, b.x);
    const int32_t top = std::max(a.y, b.y);
    const int32_t right = std::min(a.x + a.width, b.x + b.width);
    const int32_t bottom = std::min(a.y + a.height, b.y + b.height);
    // Edges that merely touch count as empty, and the early return keeps negative sizes from
    // reaching the callers.
    if (right <= left || bottom <= top)
        return CPixelRect{a.x, a.y, 0, 0};
    return CPixelRect{left, top, right - left, bottom - top};
}

} // namespace

void CViewDrawLayer::updateVisibleRect(const CArray<CViewDrawLayer*>& layers)
{
    // The clipping layer's visibleRect is taken as it stands and not recomputed, so that layer
    // must be updated before the ones it clips. An index outside the list, such as -1, leaves the
    // layer unclipped.
    visibleRect = clipLayer >= 0 && clipLayer < layers.count() ? intersectLayer(requestedRect, layers[clipLayer]->visibleRect)
                                                               : requestedRect;
}

CView::CView() = default;

CView::~CView()
{
    for (int i = 0; i < mDrawLayers.count(); ++i)
        delete mDrawLayers[i];
    mDrawLayers.clear();
    delete mLocalPopupWindow;
    mLocalPopupWindow = nullptr;
    delete mSectorMap;
    mSectorMap = nullptr;
    // A shared table belongs to the view named by "shared-color"; deleting it here would leave
    // that view with a dangling pointer. When notifyOwner has already run, the pointer is null and
    // the delete does nothing.
    if (!mIsSharedColor)
        delete mColorTable;
    mColorTable = nullptr;
}

int32_t CView::addDrawLayer()
{
    auto* layer = new CViewDrawLayer();
    // The test comes before the add, so the first layer gets -1 (no clipping) and later ones get
    // 0.
    layer->clipLayer = mDrawLayers.isEmpty() ? -1 : 0;
    mDrawLayers.add(layer);
    return mDrawLayers.count() - 1;
}

CViewDrawLayer* CView::drawLayer(int32_t index) const
{
    return index >= 0 && index < mDrawLayers.count() ? mDrawLayers[index] : nullptr;
}

// ---- passes ---------------------------------------------------------------------------------

CErrorList* CView::init()
{
    if (CErrorList* error = CViewBase::init())
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    // The flag comes from the placement layer because mParentView is not set until further down in
    // this method.
    const bool isRoot = CViewBasePlacement::parentView() == nullptr;
    if (isRoot) {
        delete mSectorMap;
        mSectorMap = new CSectorMap();
    }
    if (CErrorList* error = findObjectChecked(mWindowSharedData, "ui.window-shared-data"))
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    mIsAutoRatioX = getAttrBool("is-auto-ratio-x");
    mIsAutoRatioY = getAttrBool("is-auto-ratio-y");
    mIsDebugArea = false;

    const CString& sharedColor = getAttrString("shared-color");
    // A root ignores "shared-color" and makes its own table. Any other view needs the named view
    // to have its table already, so that view's init must run first; otherwise init fails here.
    if (!isRoot && !sharedColor.isEmpty()) {
        auto* owner = dynamic_cast<CView*>(findObject(sharedColor));
        if (!owner || !owner->mColorTable)
            return ZEK_ERROR_OBJECT(getFullName(), "@zekstr_CView_init_NoSharedColor Unable to find shared color.");
        // Only a table this view made may be freed before the pointer is replaced, which is why
        // the flag is read here with its old value and changed afterwards.
        if (!mIsSharedColor)
            delete mColorTable;
        mColorTable = owner->mColorTable;
        mIsSharedColor = true;
    } else {
        if (!mIsSharedColor)
            delete mColorTable;
        mColorTable = new CViewColorTable(getFullName());
        mIsSharedColor = false;
    }
    const CString& disabledColor = getAttrString("disabled-color");
    // The name goes into the table in use, which with "shared-color" is the table of the view that
    // owns it.
    if (!disabledColor.isEmpty()) {
        mColorTable->disabledColorNames[0] = disabledColor;
        mColorTable->disabledColorNames[1] = disabledColor;
    }

    mRootView = dynamic_cast<CView*>(CViewBasePlacement::rootView());
    if (!mRootView)
        return ZEK_ERROR_OBJECT(getFullName(), "@zekstr_CView_init_NoRootView Unable to find root view.");
    if (isRoot) {
        CDynamicPalette* palette = nullptr;
        if (CErrorList* error = findObjectChecked(palette, "ui.palette"))
            return ZEK_PASS_ON_OBJECT(error, getFullName());
        mColorTable->setPalette(palette);
        // The subscription and the handler use the same event name, and registerClass binds that
        // name to onDynamicPaletteUpdated. Views below the root do not subscribe here.
        listenObject(palette->getFullName(), "dynamic-palette-updated", "dynamic-palette-updated");
        mIsWindowDraggable = getAttrBool("is-window-draggable");
        mParentView = nullptr;
    } else {
        // Below a root the direct owner must itself be a CView; an owner of another class ends
        // init with an error. A null mParentView is what later marks a root in initChilds and
        // onViewAreaUpdate.
        mParentView = dynamic_cast<CView*>(owner());
        if (!mParentView)
            return ZEK_ERROR_OBJECT(getFullName(), "@zekstr_CView_init_NoSectorMap Unable to find sector map.");
    }
    // These become layer 0 (clip) and layer 1 (total), the indices onViewAreaUpdate relies on.
    // They are added before the return for shared colours, so that a sharing view has them too.
    addDrawLayer();
    addDrawLayer();
    // The remaining steps configure the table itself, which is the business of the view that owns
    // it; running them here would overwrite that view's path and slot names.
    if (mIsSharedColor)
        return nullptr;

    // The root's table pointer is copied at this moment, so the root must have made its table
    // before its descendants get here.
    mColorTable->rootColors = mRootView->mColorTable;
    mColorTable->setBasePath("Panel");
    // The colour state of the view's own snapshot (the empty one without state data).
    selectStateColors();
    const CString& colorSlots = getAttrString("color-slots");
    if (!colorSlots.isEmpty()) {
        CStringArray slots;
        colorSlots.split(slots, '|', true, true);
        // A "." keeps a position without naming it: "a|.|b" gives slot 0 the name "a", slot 1 an
        // empty name and slot 2 the name "b".
        for (int32_t i = 0; i < slots.count(); ++i)
            mColorTable->setSlotName(i, slots[i] == "." ? CString() : slots[i]);
    }
    return nullptr;
}

CErrorList* CView::initRuntime()
{
    if (CErrorList* error = CViewBase::initRuntime())
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    if (CErrorList* error = static_cast<CViewAreaUpdateHandler*>(this)->updateCompactSize())
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    return nullptr;
}

CErrorList* CView::initChilds()
{
    if (CErrorList* error = CViewBase::initChilds())
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    // A null mParentView means a root. Its first layout follows the base's pass over the children,
    // and "content-ready" follows the layout, so the window hears of content that already has its
    // rectangles.
    if (!mParentView) {
        if (CErrorList* error = updateArea())
            return ZEK_PASS_ON_OBJECT(error, getFullName());
        if (CWindowRenderer* renderer = getWindowRenderer())
            if (CErrorList* error = renderer->runEvent("content-ready"))
                return ZEK_PASS_ON_OBJECT(error, getFullName());
    }
    // Raised last and for non-root views too; on a root the first layout is done by then.
    if (CErrorList* error = runEventBridged("view-ready", false))
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    return nullptr;
}

void CView::notifyOwner()
{
    // The pointer is cleared whether the table is owned or shared, so the destructor cannot free
    // it a second time. After this call colorTable() is null.
    if (!mIsSharedColor)
        delete mColorTable;
    mColorTable = nullptr;
    // The view goes: the sectors must not keep it in their lists.
    if (area() && mRootView && mRootView->mSectorMap)
        mRootView->mSectorMap->removeView(this, toRectD(area()->clipRect()));
    CViewBase::notifyOwner();
}

void CView::invalidateAreaRect(const CViewAreaRect&, CViewBasePlacement* view)
{
    // init gives a sector map to roots alone, so on any other view the call has no effect.
    if (!mSectorMap)
        return;
    mSectorMap->invalidateSectors(toRectD(mTotalRect), dynamic_cast<CView*>(view));
}

CErrorList* CView::updateViewArea()
{
    if (CErrorList* error = updateArea())
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    // A layout can move views beneath a pointer that stays still, and then no mouse movement would
    // refresh the hover state. The comparison limits the refresh to the case where this view is
    // the one found there.
    if (mWindowSharedData && mWindowSharedData->findWindowAt(getWindowRenderer(), false, false) == this)
        if (CErrorList* error = mWindowSharedData->updateTopView(this))
            return ZEK_PASS_ON_OBJECT(error, getFullName());
    return nullptr;
}

double CView::getFrameTime()
{
    return mWindowSharedData ? mWindowSharedData->frameTime : 0.0;
}

// ---- layout reports -----------------------------------------------------------------------

CErrorList* CView::handleViewAreaUpdate(const CViewAreaRect& total, const CViewAreaRect& clip)
{
    // Goes through the virtual method, so a control that overrides onViewAreaUpdate receives the
    // engine's reports as well.
    return onViewAreaUpdate(total, clip);
}

CErrorList* CView::onViewAreaUpdate(const CViewAreaRect& total, const CViewAreaRect& clip)
{
    if (CErrorList* error = CViewAreaUpdateHandler::handleViewAreaUpdate(total, clip))
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    // init adds the two layers; a report that arrives before them skips the pixel rectangles but
    // still stores the layout rectangles below.
    if (mDrawLayers.count() >= 2) {
        CViewDrawLayer& layer0 = *mDrawLayers[0];
        CViewDrawLayer& layer1 = *mDrawLayers[1];
        // Layer 0 must be finished first, because updating layer 1 reads layer 0's visible
        // rectangle.
        layer0.requestedRect = toPixelRect(clip);
        layer0.updateVisibleRect(mDrawLayers);
        layer1.requestedRect = toPixelRect(total);
        layer1.updateVisibleRect(mDrawLayers);
        // Cleared on each report so that an opaque rectangle from an earlier layout does not
        // survive when the view is no longer opaque or has left the clip. The painter skips what
        // lies behind this rectangle, so a stale one would leave holes.
        layer1.hasOpaqueRect = false;
        if (area() && area()->isOpaque()) {
            // getOpaqueRect starts from the total rectangle and adjusts it in place; the result is
            // then cut to the clip.
            CViewAreaRect opaque = total;
            area()->getOpaqueRect(opaque);
            if (opaque.width >= 1e-5 && opaque.height >= 1e-5) {
                const double left = std::max(opaque.x, clip.x);
                const double top = std::max(opaque.y, clip.y);
                const double right = std::min(opaque.x + opaque.width, clip.x + clip.width);
                const double bottom = std::min(opaque.y + opaque.height, clip.y + clip.height);
                const double width = right - left;
                const double height = bottom - top;
                // Slivers below 1e-5 are dropped, since rounding their size up would turn them
                // into a whole opaque pixel.
                if (width > 0.0 && height > 0.0 && width >= 1e-5 && height >= 1e-5) {
                    layer1.hasOpaqueRect = true;
                    // The position is rounded down and the size rounded up separately: left 10.25
                    // and right 15.5 give x 10 and, from 5.25, width 6.
                    layer1.opaqueRect = CPixelRect{int32_t(std::floor(left)), int32_t(std::floor(top)),
                                                   int32_t(std::ceil(width)), int32_t(std::ceil(height))};
                }
            }
        }
        // The controls' layers keep the rectangle they last asked for; they are cut again because
        // layer 0 may have changed.
        for (int i = 2; i < mDrawLayers.count(); ++i)
            mDrawLayers[i]->updateVisibleRect(mDrawLayers);
    }
    // Needs both the old and the new clip rectangle, so it must run before mClipRect is
    // overwritten; otherwise the map would look for the view in the wrong sectors.
    if (mRootView && mRootView->mSectorMap)
        mRootView->mSectorMap->moveView(this, toRectD(mClipRect), toRectD(clip));

    // Compared before the new rectangles are stored, for the same reason: afterwards the
    // comparison would always find them equal.
    const bool changed = !sameRect(clip, mClipRect) || !sameRect(total, mTotalRect);
    mClipRect = clip;
    mTotalRect = total;
    // A root raises this for each report, changed or not, and after storing the rectangles, so a
    // handler that reads them gets the new ones.
    if (!mParentView)
        if (CWindowRenderer* renderer = getWindowRenderer())
            if (CErrorList* error = renderer->runEvent("update-window-bounds"))
                return ZEK_PASS_ON_OBJECT(error, getFullName());
    // The event needs both a real change and an earlier "request-view-area-updates", which spares
    // views that nobody watches.
    if (changed && mIsViewAreaUpdateRequested)
        if (CErrorList* error = runEventBridged("view-area-update", false))
            return ZEK_PASS_ON_OBJECT(error, getFullName());
    if (!isScrollable())
        return nullptr;
    // The ratios and offsets are brought up to date before "update-scroller", so the scroller
    // works from the current values.
    if (mIsAutoRatioX)
        if (CErrorList* error = updateAutoRatio(false))
            return ZEK_PASS_ON_OBJECT(error, getFullName());
    if (mIsAutoRatioY)
        if (CErrorList* error = updateAutoRatio(true))
            return ZEK_PASS_ON_OBJECT(error, getFullName());
    if (CErrorList* error = updateScroller())
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    return nullptr;
}

CErrorList* CView::updateAutoRatio(bool vertical)
{
    const double compact = area()->nodeValue(vertical ? CViewArea::slotCompactHeight : CViewArea::slotCompactWidth);
    const double visible = vertical ? area()->clipRect().height : area()->clipRect().width;
    // The ratio is the visible share of the content: 300 visible of 1200 gives 0.25. Content
    // smaller than 1 counts as fully visible, which also avoids a division by zero.
    double ratio = compact < 1.0 ? 1.0 : visible / compact;
    ratio = ratio < 0.0 ? 0.0 : (ratio > 1.0 ? 1.0 : ratio);
    // An almost complete view counts as complete: 995 of 1000 gives 0.995, which becomes 1, and
    // the largest offset then is 0.
    if (ratio > 0.99)
        ratio = 1.0;
    if (CErrorList* error = setAttrChecked(vertical ? "ratio-y" : "ratio-x", ratio, true))
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    const char* offsetName = vertical ? "offset-y" : "offset-x";
    // The offset is a fraction of the whole content, so it may reach at most 1 - ratio: with a
    // ratio of 0.25, an offset of 0.9 is pulled back to 0.75. Without this, content that shrinks
    // would leave the view scrolled past its end.
    if (getAttrDouble(offsetName) > 1.0 - ratio)
        if (CErrorList* error = setAttrChecked(offsetName, 1.0 - ratio, true))
            return ZEK_PASS_ON_OBJECT(error, getFullName());
    return nullptr;
}

CPixelRect CView::toPixelRect(const CViewAreaRect& rect)
{
    // Edges are rounded rather than sizes, so neighbours meet without gap or overlap. With x 10.4
    // and width 5.2 the edges 10.4 and 15.6 become 10 and 16, width 6, and a neighbour starting at
    // 15.6 also starts at 16. Rounding the width alone would give 5 and leave a pixel uncovered.
    const int32_t left = pixelEdge(rect.x);
    const int32_t top = pixelEdge(rect.y);
    const int32_t right = pixelEdge(rect.x + rect.width);
    const int32_t bottom = pixelEdge(rect.y + rect.height);
    return CPixelRect{left, top, right - left, bottom - top};
}

// ---- window events (closing and popups: CViewPopups.cpp) -----------------------------------

CErrorList* CView::onDropFiles(CVariantMap&)
{
    // CView accepts the event and ignores the files; a control that takes drops overrides this.
    return nullptr;
}

CErrorList* CView::onRequestViewAreaUpdates()
{
    // Sets the flag that onViewAreaUpdate tests. Nothing is raised at once, so the sender hears of
    // the next change and not of the present rectangle.
    mIsViewAreaUpdateRequested = true;
    return nullptr;
}

// ---- window services ----------------------------------------------------------------------

CWindowRenderer* CView::getWindowRenderer()
{
    // The name is read from the root's attribute and resolved anew on each call, so no pointer to
    // the renderer is kept that could outlive it. Null before init, or when the name finds no
    // CWindowRenderer; callers must test for it.
    if (!mRootView)
        return nullptr;
    return dynamic_cast<CWindowRenderer*>(findObject(mRootView->getAttrString("window")));
}

bool CView::isAreaEffectivelyVisible() const
{
    return area() && area()->isEffectivelyVisible();
}

CRectD CView::areaClipRect() const
{
    return area() ? toRectD(area()->clipRect()) : CRectD{};
}

CHIDInfo* CView::getHIDInfo()
{
    return mWindowSharedData ? &mWindowSharedData->hidInfo : nullptr;
}

CPointD CView::getWindowPosition()
{
    CWindowRenderer* renderer = getWindowRenderer();
    if (!renderer || !renderer->isWindowOpen)
        return CPointD{};
    // The event refreshes the renderer's "actual-x" and "actual-y"; reading them without it could
    // give the origin from before the window was moved.
    CErrorList::printAndRelease(renderer->runEvent("update-window-origin"));
    return CPointD{renderer->getAttrDouble("actual-x"), renderer->getAttrDouble("actual-y")};
}

double CView::getSystemScale()
{
    // This scale comes from the view's own layout area, while getWindowPointerScale asks the
    // renderer. Without an area it is 1.0, so the conversions that divide by it still work.
    return area() ? area()->scaleRecord().systemScale : 1.0;
}

double CView::getWindowPointerScale()
{
    CWindowRenderer* renderer = getWindowRenderer();
    return renderer && renderer->isWindowOpen ? renderer->getSystemScale() : 1.0;
}

void CView::showCursor(bool show)
{
    // The shared data counts and hides or shows the system's cursor with the count.
    if (mWindowSharedData)
        mWindowSharedData->showCursor(show);
}

bool CView::isMouseInWindow()
{
    CWindowRenderer* renderer = getWindowRenderer();
    return renderer && renderer->isMouseInWindow;
}

void CView::moveMouseCursorTo(CPointD screenPoint)
{
    CWindowRenderer* renderer = getWindowRenderer();
    if (!renderer)
        return;
    CVariantMap arguments;
    arguments.get("x")->value.setDouble(screenPoint.x);
    arguments.get("y")->value.setDouble(screenPoint.y);
    CErrorList::printAndRelease(renderer->runEvent("move-mouse-cursor", arguments));
}

void CView::moveMouseCursor(CPointD windowPixels)
{
    CWindowRenderer* renderer = getWindowRenderer();
    if (!renderer)
        return;
    CErrorList::printAndRelease(renderer->runEvent("update-window-origin"));
    // Window pixels become screen points by dividing by the scale and adding the window's origin:
    // at scale 2 and origin (100, 50), pixel (40, 20) is point (120, 60).
    const double inverse = 1.0 / getSystemScale();
    moveMouseCursorTo(CPointD{windowPixels.x * inverse + renderer->getAttrDouble("actual-x"),
                              windowPixels.y * inverse + renderer->getAttrDouble("actual-y")});
}

void CView::moveMouseCursorInView(CPointD point)
{
    if (!area())
        return;
    // The point is relative to the total rectangle, not the clip, so it stays tied to the content
    // when part of the view is cut off.
    moveMouseCursor(CPointD{point.x + area()->totalRect().x, point.y + area()->totalRect().y});
}

bool CView::getMousePosition(CPointD& point, bool useClip, bool isRelative)
{
    CWindowRenderer* renderer = getWindowRenderer();
    if (!renderer || !renderer->isWindowOpen || !mWindowSharedData) {
        point = CPointD{-1.0, -1.0};
        return false;
    }
    CErrorList::printAndRelease(renderer->runEvent("update-window-origin"));
    const double scale = getSystemScale();
    // The reverse of moveMouseCursor: at scale 2 and origin (100, 50), the pointer at (120, 60)
    // gives pixel (40, 20).
    point.x = scale * (mWindowSharedData->hidInfo.pointerX - renderer->getAttrDouble("actual-x"));
    point.y = scale * (mWindowSharedData->hidInfo.pointerY - renderer->getAttrDouble("actual-y"));
    // For window coordinates the result says whether the mouse is in the window; in the relative
    // case below it says whether the point lies in the chosen rectangle, which needs an area.
    if (!isRelative)
        return renderer->isMouseInWindow;
    const CViewAreaRect& r = useClip ? area()->clipRect() : area()->totalRect();
    point.x -= r.x;
    point.y -= r.y;
    // The edges have a slack of 0.01 pixel against rounding: with a width of 50, both -0.005 and
    // 50.005 count as inside.
    return -0.01 < point.x && -0.01 < point.y && point.x < r.width + 0.01 && point.y < r.height + 0.01;
}

CView* CView::getMainRootView()
{
    CWindowRenderer* renderer = getWindowRenderer();
    CWindowRenderer* outermost = renderer ? CWindowRenderer::getRootWindowRenderer(renderer) : nullptr;
    return outermost ? outermost->rootView() : nullptr;
}

CView& CView::errorPopupView()
{
    CView* root = getMainRootView();
    return root ? *root : *this;
}

void CView::listenWindowRender(const CString& handlerName)
{
    // Without a renderer nothing is subscribed and no later attempt is made, so the caller should
    // have its window by then.
    if (CWindowRenderer* renderer = getWindowRenderer())
        listenObject(renderer->getFullName(), "render", handlerName);
}

CErrorList* CView::updateScroller()
{
    if (CErrorList* error = runEventBridged("update-scroller", false))
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    return nullptr;
}

CView* CView::getScrollerBarV()
{
    return isScrollable() ? dynamic_cast<CView*>(findObject(".scroller-v.bar")) : nullptr;
}

CErrorList* CView::forwardMouseWheel(CVariantMap& arguments)
{
    // Without a bar the wheel event is dropped and counts as success.
    if (CView* bar = getScrollerBarV())
        if (CErrorList* error = bar->runEvent("mouse-wheel", arguments))
            return ZEK_PASS_ON_OBJECT(error, getFullName());
    return nullptr;
}

// ---- the tree dump --------------------------------------------------------------------------

void CView::dumpLine(const CString& text)
{
    // One line through a 1024-byte buffer: longer lines are cut at 1023.
    CString narrow = text.toNarrow();
    if (narrow.length() > 1023)
        narrow = narrow.mid(0, 1023);
    CConsole::printLine(narrow.c_str(), true);
}

// A call at depth 0 prints its object's own opening and closing tags. Deeper calls leave the tags
// to the parent's loop and print just the contents, so a direct call with a depth above 0 gives a
// fragment without its outer tag.
CErrorList* CView::dumpXML(CObject* object, int32_t depth, const CStringArray* extraLines)
{
    CObject* o = object ? object : this;
    if (depth == 0)
        dumpLine(CString("<") + o->typeTag() + "> // " + o->getFullName());
    CString indent;
    // Contents are indented by 4 * (depth + 1) spaces: 4 at depth 0 and 8 for the contents of its
    // children, whose tags stand at 4.
    for (int32_t i = 0; i < 4 * (depth + 1); ++i)
        indent.appendChar(' ');
    if (extraLines)
        for (int32_t i = 0; i < extraLines->count(); ++i)
            dumpLine(indent + (*extraLines)[i]);
    if (auto* view = dynamic_cast<CView*>(o))
        if (view->area())
            view->area()->dumpDebug(indent);
    for (CVariantMap::Node* node = o->attributes().first(); node; node = o->attributes().next(node)) {
        const CString* text = nullptr;
        // A value that cannot be read as a string is printed as an empty one, so the attribute's
        // name still shows.
        const CString value = node->value.readString(text) ? *text : CString();
        dumpLine(indent + node->key + "=\"" + value + "\"");
    }
    for (int32_t i = 0; i < o->childCount(); ++i) {
        CObject* child = o->childAt(i);
        dumpLine(indent + "<" + child->typeTag() + ">    ");
        CErrorList* error = nullptr;
        // A child view dumps itself, so its own override of dumpXML takes part. Other objects have
        // no such method, and this view carries on for them.
        if (auto* childView = dynamic_cast<CView*>(child))
            error = childView->dumpXML(nullptr, depth + 1, nullptr);
        else
            error = dumpXML(child, depth + 1, nullptr);
        if (error)
            return ZEK_PASS_ON_OBJECT(error, getFullName());
        dumpLine(indent + "</" + child->typeTag() + ">    ");
    }
    if (depth == 0)
        dumpLine(CString("</") + o->typeTag() + ">");
    return nullptr;
}

// ---- registration -------------------------------------------------------------------------

CObject* CView::create()
{
    return new CView();
}

void CView::registerClass(CClassInfo* info)
{
    // The base registers first, then CView adds its own names. The pointers name virtual methods,
    // so a call through them reaches a control's override without a new registration.
    CViewBaseCtlEvents::registerClass(info);
    info->setAttrHandler("color", &forwardAttr<&CView::attrColor>);
    info->setAttrHandler("debug-area", &forwardAttr<&CView::attrDebugArea>);
    info->setAttrHandler("image-set", &forwardAttr<&CView::attrImageSet>);
    info->setAttrHandler("image-set-range", &forwardAttr<&CView::attrImageSetRange>);
    info->setAttrHandler("is-gradient-animated", &forwardAttr<&CView::attrIsGradientAnimated>);
    info->setEventHandler("close-window", &forwardEvent<&CView::onCloseWindow>);
    info->setEventHandlerWithArgs("drop-files", &forwardEventArgs<&CView::onDropFiles>);
    info->setEventHandler("dynamic-palette-updated", &forwardEvent<&CView::onDynamicPaletteUpdated>);
    info->setEventHandler("gradient-timer", &forwardEvent<&CView::onGradientTimer>);
    info->setEventHandler("minimize-window", &forwardEvent<&CView::onMinimizeWindow>);
    info->setEventHandlerWithArgs("pre-close-window", &forwardEventArgs<&CView::onPreCloseWindow>);
    info->setEventHandler("popup-closed", &forwardEvent<&CView::onPopupClosed>);
    info->setEventHandlerWithArgs("popup-created", &forwardEventArgs<&CView::onPopupCreated>);
    info->setEventHandlerWithArgs("popup-toggle", &forwardEventArgs<&CView::onPopupToggle>);
    info->setEventHandlerWithArgs("popup-result", &forwardEventArgs<&CView::onPopupResult>);
    info->setEventHandler("request-view-area-updates", &forwardEvent<&CView::onRequestViewAreaUpdates>);
}

const CClassTableEntry* CView::classTable()
{
    // The row of nulls marks the end for whoever walks the table, so new types go before it. The
    // table is static, so the returned pointer stays valid after the call.
    static const CClassTableEntry table[] = {
        {"ui:view", &CView::create, &CView::registerClass},
        {"ui:view-color-slot", &CViewColorSlot::create, &CObject::registerClass},
        {"ui:view-command", &CViewCommand::create, &CObject::registerClass},
        {"ui:view-state", &CViewState::create, &CObject::registerClass},
        {"ui:state-switch", &CStateSwitch::create, &CObject::registerClass},
        {nullptr, nullptr, nullptr},
    };
    return table;
}

} // namespace zek
