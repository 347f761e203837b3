// CView: draw layers, colours and the per-view draw (see CView.h).

#include "UI/Views/CView.h"

#include "Other/CColor.h"
#include "Other/CLinearBitmapShape.h"
#include "UI/Views/CRenderJob.h"
#include "UI/Views/CViewColorTable.h"
#include "UI/Views/CViewStateData.h"
#include "UI/Views/ViewConsole.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace zek {

namespace {

// Below this effective opacity the view is drawn through a layer.
constexpr double kOpacityLayerBelow = 0.99;
// A cross-fade side weighing this or less is not drawn.
constexpr double kCrossFadeSkip = 0.01;
// The XOR of "debug-area" and drawHighlight: fourth byte, red, green, blue.
constexpr uint8_t kHighlightFourth = 255;
constexpr uint8_t kHighlightRed = 255;
constexpr uint8_t kHighlightGreen = 255;
constexpr uint8_t kHighlightBlue = 64;

// The tolerance grows with the two values, so rounding noise between close numbers is ignored,
// while any nonzero value differs from 0.
bool differsFrom(double a, double b)
{
    return std::fabs(a - b) > (std::fabs(a) + std::fabs(b)) * 2.2204461e-16;
}

// The draw running on this thread: the colour look-ups of its view take the colour
// state carried in its job, not the table's, which several render threads share.
struct CViewDrawInProgress
{
    const CView* view = nullptr;
    const CRenderJob* job = nullptr;
};
thread_local CViewDrawInProgress tViewDrawInProgress;

// Sets the draw running on this thread and puts the outer one back at the end of the scope, so a
// draw nested in another view's draw does not make the outer view lose its colour state.
class CViewDrawScope
{
public:
    CViewDrawScope(const CView* view, const CRenderJob* job) : mOuter(tViewDrawInProgress)
    {
        tViewDrawInProgress = CViewDrawInProgress{view, job};
    }
    ~CViewDrawScope() { tViewDrawInProgress = mOuter; }
    CViewDrawScope(const CViewDrawScope&) = delete;
    CViewDrawScope& operator=(const CViewDrawScope&) = delete;

private:
    CViewDrawInProgress mOuter;
};

} // namespace

// ---- draw layers ------------------------------------------------------------------------

void CView::snapImageRect(int32_t layerIndex, const CViewAreaRect& rect)
{
    // Layers 0 and 1 cannot be set through this method. The rect is relative to the view, and
    // adding the view's origin moves it into the coordinates that the jobs' x and y use.
    if (layerIndex < 2 || layerIndex >= mDrawLayers.count())
        return;
    const CPixelRect origin = toPixelRect(CViewAreaRect{mTotalRect.x, mTotalRect.y, 0.0, 0.0});
    CPixelRect requested = toPixelRect(rect);
    requested.x += origin.x;
    requested.y += origin.y;
    CViewDrawLayer& layer = *mDrawLayers[layerIndex];
    layer.requestedRect = requested;
    layer.updateVisibleRect(mDrawLayers);
}

void CView::clearDrawLayerRect(int32_t layerIndex)
{
    if (layerIndex < 2 || layerIndex >= mDrawLayers.count())
        return;
    mDrawLayers[layerIndex]->requestedRect = CPixelRect{};
    mDrawLayers[layerIndex]->visibleRect = CPixelRect{};
}

// Moves the layer's visible rect into job pixels and cuts it to the clip. A layer at x 100, 50
// wide, with originX 90 and a clip from 0, 40 wide, gives left max(10, 0) = 10 and right min(60,
// 40) = 40, so out is 30 wide. Without an overlap the result is false and out keeps its old value.
bool CView::clipDrawLayer(const CViewDrawLayer& layer, int32_t originX, int32_t originY,
                          const CLinearBitmap::CRect& clip, CLinearBitmap::CRect& out)
{
    const CPixelRect& r = layer.visibleRect;
    const int32_t left = std::max(r.x - originX, clip.x);
    const int32_t top = std::max(r.y - originY, clip.y);
    const int32_t right = std::min(r.x - originX + r.width, clip.x + clip.width);
    const int32_t bottom = std::min(r.y - originY + r.height, clip.y + clip.height);
    if (right <= left || bottom <= top)
        return false;
    out = CLinearBitmap::CRect{left, top, right - left, bottom - top};
    return true;
}

bool CView::clipDrawLayer(const CViewDrawLayer& layer, const CRenderJob& job, CLinearBitmap::CRect& out)
{
    return clipDrawLayer(layer, job.x, job.y, job.clip, out);
}

bool CView::clipDrawLayer(int32_t layerIndex, const CRenderJob& job, CLinearBitmap::CRect& out) const
{
    const CViewDrawLayer* layer = drawLayer(layerIndex);
    return layer && clipDrawLayer(*layer, job, out);
}

// Only shifts the opaque rect into job pixels. Unlike clipDrawLayer it does not cut it, so out can
// reach beyond the job's clip.
bool CView::getDrawLayerRect(const CViewDrawLayer& layer, int32_t originX, int32_t originY, CLinearBitmap::CRect& out)
{
    if (!layer.hasOpaqueRect)
        return false;
    out = CLinearBitmap::CRect{layer.opaqueRect.x - originX, layer.opaqueRect.y - originY, layer.opaqueRect.width,
                               layer.opaqueRect.height};
    return true;
}

bool CView::getDrawLayerRect(const CViewDrawLayer& layer, const CRenderJob& job, CLinearBitmap::CRect& out)
{
    return getDrawLayerRect(layer, job.x, job.y, out);
}

// ---- the per-view draw ------------------------------------------------------------------

void CView::selectStateColors()
{
    // A view on a shared table adds no states and leaves stateIndex alone, because other views
    // read the same table.
    if (mIsSharedColor || !mColorTable)
        return;
    CViewColorTable& table = *mColorTable;
    const int32_t known = table.stateSuffixes.count();
    if (const CViewStateData* state = stateData()) {
        // The to and next states are entered only so that findStateIndex finds them while drawing;
        // the from state becomes the table's current one.
        table.stateIndexOf(state->toSnapshot.colorState);
        table.stateIndexOf(state->nextSnapshot.colorState);
        table.stateIndex = table.stateIndexOf(state->fromSnapshot.colorState);
    } else {
        table.stateIndex = table.stateIndexOf(CString());
    }
    // A new state is resolved here rather than by the first of the render threads.
    if (table.stateSuffixes.count() != known && table.rootColors && table.rootColors->palette)
        table.resolveColors();
}

// Has to run on the UI thread before the view's render jobs. The states are entered first so that
// the resolution covers them; if selectStateColors has resolved already, the second call finds a
// clean table and returns at once.
void CView::prepareColorsForDraw()
{
    selectStateColors();
    // Also without a palette: the resolution takes the dirty flag down, which the render
    // workers, drawing one view in several sectors at once, must never write.
    if (mColorTable && mColorTable->rootColors)
        mColorTable->resolveColors();
}

// Draws the view once in the look of one snapshot. The colour state travels in the job, and the
// scope lets tableColor find it there. An index of -1, as for a shared table, makes tableColor
// fall back on the table's own stateIndex.
CErrorList* CView::drawSnapshot(CRenderJob* job, const CString& colorState, const CString& range)
{
    job->imageSetRange = range;
    // Only looked up: selectStateColors entered every snapshot's state on the UI thread,
    // and one view may be drawn in several sectors at once.
    job->colorStateIndex = !mIsSharedColor && mColorTable ? mColorTable->findStateIndex(colorState) : -1;
    const CViewDrawScope scope(this, job);
    return draw(job);
}

// Draws the view into the job's target, by way of scratch layers when it is translucent or between
// two states. job->target is swapped along the way and put back before the error check, so the
// caller gets its own target back even when a draw fails. A job without a target is no error.
CErrorList* CView::beginDraw(CRenderJob* job)
{
    if (!job || !job->target)
        return nullptr;
    CLinearBitmap* const target = job->target;
    const CLinearBitmap::CRect clip = job->clip;
    const double opacity = effectiveOpacity();
    const bool throughLayer = opacity < kOpacityLayerBelow;
    if (throughLayer) {
        // The layer starts as a copy of what is already in the target, so the view draws over its
        // real background; the blend at the end then applies the opacity to the finished picture
        // as a whole.
        job->scratch[0].copyRectFrom(*target, clip);
        job->target = &job->scratch[0];
    }
    CLinearBitmap* const drawn = job->target;

    // Used by a view without state data. It is static so that the reference below can refer to it
    // for the whole draw.
    static const CViewStateSnapshot noSnapshot;
    const CViewStateData* state = stateData();
    const CViewStateSnapshot& from = state ? state->fromSnapshot : noSnapshot;
    CErrorList* error = nullptr;
    if (!state || !state->isStateMorphRunning) {
        error = drawSnapshot(job, from.colorState, from.imageSetRange);
    } else {
        const double f = state->morphFactor;
        CLinearBitmap& fromLayer = job->scratch[1];
        fromLayer.copyRectFrom(*drawn, clip);
        job->target = &fromLayer;
        job->imageSetRange = from.imageSetRange;
        // With f at 0.995 the from side weighs 0.005 and is skipped; with f at 0.005 the to side
        // is.
        if (1.0 - f > kCrossFadeSkip) {
            error = drawSnapshot(job, from.colorState, from.imageSetRange);
            if (!error)
                drawn->blendRectFrom(fromLayer, clip, 1.0 - f);
        }
        if (!error) {
            CLinearBitmap& toLayer = job->scratch[2];
            // Copied after the from side was blended in, so the to side is drawn over that result.
            // With f at 0.25 the from side goes in at 0.75 and then the to side at 0.25.
            toLayer.copyRectFrom(*drawn, clip);
            job->target = &toLayer;
            // Set outside the weight test, so after a morph without errors the job carries the to
            // range even if that side was too faint to draw.
            job->imageSetRange = state->toSnapshot.imageSetRange;
            if (f > kCrossFadeSkip) {
                error = drawSnapshot(job, state->toSnapshot.colorState, state->toSnapshot.imageSetRange);
                if (!error)
                    drawn->blendRectFrom(toLayer, clip, f);
            }
        }
    }
    job->target = target;
    if (error)
        return ZEK_PASS_ON_OBJECT(error, getFullName());

    CLinearBitmap::CRect debugRect;
    if (mIsDebugArea && clipDrawLayer(1, *job, debugRect))
        target->xorRect(debugRect, kHighlightFourth, kHighlightRed, kHighlightGreen, kHighlightBlue);
    if (throughLayer)
        target->blendRectFrom(job->scratch[0], clip, opacity);
    return nullptr;
}

// The plain view paints nothing, and null reports success.
CErrorList* CView::draw(CRenderJob*)
{
    return nullptr;
}

bool CView::prepareDraw()
{
    return true;
}

// ---- plain primitives -------------------------------------------------------------------

void CView::drawHighlight(CRenderJob* job, int32_t layerIndex)
{
    CLinearBitmap::CRect rect;
    if (job && job->target && clipDrawLayer(layerIndex, *job, rect))
        job->target->xorRect(rect, kHighlightFourth, kHighlightRed, kHighlightGreen, kHighlightBlue);
}

// Gives the part of the job a layer may paint. Layer 1 takes the job's clip as it is, and other
// layers are cut to their visible rect as well. out is overwritten even when the result is false,
// so it must not be used then.
bool CView::layerClip(const CRenderJob& job, int32_t layerIndex, CLinearBitmap::CRect& out) const
{
    out = job.clip;
    if (layerIndex != 1 && !clipDrawLayer(layerIndex, job, out))
        return false;
    return out.width >= 1 && out.height >= 1;
}

void CView::fillRect(CRenderJob* job, int32_t layerIndex, const CColor* color, uint32_t shadeIndex)
{
    CLinearBitmap::CRect rect;
    if (!job || !job->target || !layerClip(*job, layerIndex, rect))
        return;
    // A disabled view ignores the caller's colour, and a null one does not stop the fill. If the
    // disabled colour itself is null, nothing is painted.
    if (mIsEffectivelyDisabled && mColorTable) {
        mColorTable->resolveColors();
        color = mColorTable->disabledColor();
    }
    if (!color)
        return;
    job->target->fillRect(rect, *color, shadeIndex, effectiveDrawOpacity());
}

void CView::prepareShapeDraw(CLinearBitmap::CShape& shape, bool thin, bool columns, bool filled, bool weights,
                             double lowValue, double peakValue, double knee)
{
    CLinearBitmap::CShapeStyle style;
    style.thin = thin;
    style.columns = columns;
    style.filled = filled;
    style.weights = weights;
    style.drawOpacity = effectiveDrawOpacity();
    // The gradient spans the whole view rather than the single shape, so different shapes in one
    // view share the same gradient positions.
    style.gradientHeight = mTotalRect.height;
    style.gradientTop = mTotalRect.y;
    style.lowValue = lowValue;
    style.peakValue = peakValue;
    style.knee = knee;
    CLinearBitmap::chooseShapeDrawer(shape, style);
}

void CView::drawShape(CRenderJob* job, const CLinearBitmap::CShape& shape)
{
    // Shape points use the same coordinates as the job's origin: x 130 in a job at x 100 lands on
    // job pixel 30.
    if (job && job->target)
        job->target->drawShape(shape, -job->x, -job->y, job->clip);
}

// Draws a horizontal or vertical line with both ends included. Differing x values make it
// horizontal, and then p2.y is ignored, so callers must pass points that share one coordinate. Two
// equal points take the vertical branch and give one pixel. Unlike fillRect, it applies neither
// the disabled colour nor effectiveDrawOpacity; the caller has to account for both.
void CView::drawLine(CRenderJob* job, CLinearBitmap::CPoint p1, CLinearBitmap::CPoint p2, const CColor* color,
                     uint32_t shadeIndex, double opacity)
{
    if (!job || !job->target || !color)
        return;
    // The two opacities multiply: 0.5 for the line and 0.5 for the colour give 0.25 before the
    // conversion.
    const int32_t alpha = CLinearBitmap::alphaFromOpacity(opacity * color->opacity());
    if (alpha < CLinearBitmap::kMinAlpha)
        return;
    const uint32_t pixel = CLinearBitmap::shadePixel(*color, shadeIndex);
    // Red sits in the lowest byte: 0x332211 gives red 0x11, green 0x22 and blue 0x33.
    const uint32_t red = pixel & 0xFF;
    const uint32_t green = (pixel >> 8) & 0xFF;
    const uint32_t blue = (pixel >> 16) & 0xFF;
    const CLinearBitmap::CRect& clip = job->clip;
    // Along the line: from, to and the fixed coordinate, in job pixels.
    const bool horizontal = p1.x != p2.x;
    const int32_t fixed = horizontal ? p1.y - job->y : p1.x - job->x;
    const int32_t fixedLow = horizontal ? clip.y : clip.x;
    const int32_t fixedCount = horizontal ? clip.height : clip.width;
    if (fixed < fixedLow || fixed >= fixedLow + fixedCount)
        return;
    const int32_t a = horizontal ? p1.x - job->x : p1.y - job->y;
    const int32_t b = horizontal ? p2.x - job->x : p2.y - job->y;
    const int32_t low = horizontal ? clip.x : clip.y;
    // The last pixel inside the clip, not the one after it: a clip from 10, 20 wide, ends at 29.
    const int32_t high = low + (horizontal ? clip.width : clip.height) - 1;
    // The ends may come in either order. With that clip, 40 and 5 become 10 to 29.
    const int32_t from = std::max(std::min(a, b), low);
    const int32_t to = std::min(std::max(a, b), high);
    if (to < from)
        return;
    if (horizontal)
        job->target->drawHLine(from, to, fixed, red, green, blue, uint32_t(alpha));
    else
        job->target->drawVLine(fixed, from, to, red, green, blue, uint32_t(alpha));
}

// ---- colours ------------------------------------------------------------------------------

CColor* CView::tableColor(bool slots, int32_t index)
{
    // A bad index gives the palette's filler colour and a log line. Null comes back without a
    // table or palette, or when the entry itself is null, so callers must be ready for it.
    CViewColorTable* table = mColorTable;
    if (!table)
        return nullptr;
    table->resolveColors();
    // The table's state is the default; the job's state replaces it only while this very view is
    // being drawn on this thread.
    int32_t state = table->stateIndex;
    if (tViewDrawInProgress.view == this && tViewDrawInProgress.job->colorStateIndex >= 0)
        state = tViewDrawInProgress.job->colorStateIndex;
    const CStringArray& names = slots ? table->slotNames : table->colorNames;
    const CArray<CColor*>& colors = slots ? table->slotColors : table->colors;
    // With 4 names, state 2 and index 1 give entry 9. Index 5 in state 0 would land on name 1 of
    // state 1. The test against the colour count also catches arrays that were not resolved since
    // names or states were added.
    const int32_t entry = names.count() * state + index;
    // A negative index or one past the names would read another state's colour.
    if (index >= 0 && index < names.count() && entry >= 0 && entry < colors.count())
        return colors[entry];
    char line[128];
    if (slots)
        std::snprintf(line, sizeof line, "WRONG SLOT INDEX %i (state %i) // %p", int(index), int(state),
                      static_cast<void*>(table));
    else
        std::snprintf(line, sizeof line, "WRONG COLOR INDEX %i", int(index));
    printViewLine(CString(line), slots ? CString() : getFullName());
    return CViewColorTable::paletteFillerColor(table->palette);
}

// Reads the view's own colour names, despite its name; getColorSlotColor is the one that reads the
// slots.
CColor* CView::getSlotColor(int32_t index)
{
    return tableColor(false, index);
}

CColor* CView::getColorSlotColor(int32_t index)
{
    return tableColor(true, index);
}

// ---- colour attributes and events ---------------------------------------------------------

CErrorList* CView::attrColor(CVariant& value)
{
    // A view on a shared table must not move the base path, since that would recolour the other
    // views using it.
    if (mIsSharedColor)
        return nullptr;
    const CString* text = nullptr;
    // A value that cannot be read as a string clears the base path.
    if (mColorTable)
        mColorTable->setBasePath(value.readString(text) ? *text : CString());
    invalidateArea();
    return nullptr;
}

CErrorList* CView::attrDebugArea(CVariant& value)
{
    bool flag = false;
    // An unreadable value counts as false.
    const bool debug = value.readBool(flag) && flag;
    if (debug != mIsDebugArea) {
        mIsDebugArea = debug;
        invalidateArea();
    }
    return nullptr;
}

CErrorList* CView::onDynamicPaletteUpdated()
{
    // The palette can change its content while its pointer stays the same, which resolveColors
    // would not notice by itself.
    if (mColorTable)
        mColorTable->dirty = true;
    invalidateArea();
    return nullptr;
}

CErrorList* CView::attrIsGradientAnimated(CVariant& value)
{
    bool flag = false;
    const bool animated = value.readBool(flag) && flag;
    // An unchanged value also stops here for the children, which are not set again.
    if (animated == mIsGradientAnimated)
        return nullptr;
    mIsGradientAnimated = animated;
    // Switching off does not release the window's render here. The next onGradientTimer has to run
    // once more to take the colours back to position 0, and it releases the render itself.
    if (animated) {
        // Counting from this moment makes the wave begin at position 0 instead of somewhere in its
        // cycle.
        mGradientStartTime = getFrameTime();
        useWindowRender(kRenderForGradient, true);
    }
    // An error ends the loop, and children set before it keep the new value.
    for (int32_t i = 0; i < childCount(); ++i)
        if (dynamic_cast<CView*>(childAt(i)))
            if (CErrorList* error = childAt(i)->setAttrChecked("is-gradient-animated", int32_t(animated ? 1 : 0), true))
                return ZEK_PASS_ON_OBJECT(error, getFullName());
    return nullptr;
}

// Moves the gradient one step per call. At 0 seconds the sine is -1 and the position 0; after
// about 0.49 seconds the position is 1, and after about 0.99 it is back at 0.
CErrorList* CView::onGradientTimer()
{
    if (mIsGradientAnimated) {
        // 20 / pi: one cycle in pi^2 / 10 seconds, starting at 0.
        const double position =
            0.5 + 0.5 * std::sin((getFrameTime() - mGradientStartTime) * 6.366197723675814 - 1.5707963267948966);
        // The colours were looked up at the old position, so a new one needs a full resolution.
        if (mColorTable && differsFrom(position, mColorTable->variantPosition)) {
            mColorTable->variantPosition = position;
            mColorTable->dirty = true;
        }
    } else {
        // The closing step after the animation was switched off: back to position 0, then the
        // render is released so that onTimer no longer comes here.
        if (mColorTable && mColorTable->variantPosition != 0.0) {
            mColorTable->variantPosition = 0.0;
            mColorTable->dirty = true;
        }
        useWindowRender(kRenderForGradient, false);
    }
    invalidateArea();
    return nullptr;
}

CErrorList* CView::onTimer()
{
    // The window's "render" serves the gradient animation and the state morphs alike.
    if (usesWindowRender(kRenderForGradient))
        if (CErrorList* error = onGradientTimer())
            return ZEK_PASS_ON(error);
    return CViewBaseState::onTimer();
}

} // namespace zek
