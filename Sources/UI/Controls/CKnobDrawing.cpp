// CKnob: geometry, frame ranges, draw preparation and drawing (see CKnob.h).

#include "UI/Controls/CKnob.h"

#include "Other/CImage.h"
#include "Other/CImageLayer.h"
#include "Other/CImageSet.h"
#include "UI/Colors/CColorSwatch.h"
#include "UI/Colors/CDynamicPalette.h"
#include "UI/Parameters/CUIParam.h"
#include "UI/Views/CRenderJob.h"
#include "UI/Views/CViewColorTable.h"
#include "UI/Views/CViewStateData.h"
#include "UI/Views/ViewConsole.h"

namespace zek {

namespace {

// The single-range style draws this frame under the value frames when the set has more.
constexpr int32_t kSingleRangeBackFrame = 200;

// Ties an image-set range name to the mRanges entry it fills, so onViewAreaUpdate can look up a
// whole style's ranges in one loop.
struct CRangeName
{
    CKnob::RangeField field;
    const char* name;
};

// Frames found under these names are relative: addLayeredLayers adds the first frame of the
// state's range to each before drawing. "BG" only selects the style and has no entry here.
constexpr CRangeName kLayeredRanges[] = {
    {CKnob::kRangeBase, "Base"},         {CKnob::kRangeIndicator, "Indicator"}, {CKnob::kRangeLED, "LED"},
    {CKnob::kRangeColor, "Color"},       {CKnob::kRangeColorHover, "ColorHover"},
    {CKnob::kRangeHairlines, "Hairlines"}, {CKnob::kRangeHairlineZero, "HairlineZero"},
};
constexpr CRangeName kToothedRanges[] = {
    {CKnob::kRangePointer, "KnobPointer"}, {CKnob::kRangeLight, "KnobLight"}, {CKnob::kRangeTeeth, "KnobTeeth"},
    {CKnob::kRangeStatic, "KnobStatic"},   {CKnob::kRangeStaticColor, "KnobStaticColor"},
};

// The range name of the view's present state, else its "image-set-range".
CString knobStateRangeName(CView& view)
{
    // A state without a range name of its own falls through to the view attribute, so a knob can
    // name one range for several states.
    const CViewStateData* state = view.stateData();
    if (state && !state->fromSnapshot.imageSetRange.isEmpty())
        return state->fromSnapshot.imageSetRange;
    return view.getAttrString("image-set-range");
}

} // namespace

// Looks the name up in the knob's image set; an empty name stands for the range of the view's
// present state. A missing set or range gives the default {0, -1}, which isEmpty() reports as
// empty and CKnobFrames::frameAt turns into kNoFrame. Its first is still 0, though, so code that
// reads first directly needs its own check.
CKnobFrameRange CKnob::findImageRange(const CString& name)
{
    CImageSet* set = imageSet();
    if (!set)
        return CKnobFrameRange{};
    const CImageSet::CRange* found = set->range(name.isEmpty() ? knobStateRangeName(*this) : name);
    if (!found)
        return CKnobFrameRange{};
    return CKnobFrameRange{int32_t(found->first), int32_t(found->last)};
}

// ---- layout ----------------------------------------------------------------------------------

CErrorList* CKnob::onViewAreaUpdate(const CViewAreaRect& total, const CViewAreaRect& clip)
{
    // The base class goes first; if it fails, the knob keeps its previous geometry, style and
    // ranges.
    if (CErrorList* error = CView::onViewAreaUpdate(total, clip))
        return ZEK_PASS_ON_OBJECT(error, getFullName());

    // The image origin has to be known before the zero mark is placed, because mZeroOrigin is this
    // point plus an offset.
    getAlignedImageCoords(0, true, -1, -1, 1, mImageOrigin);
    mCenterX = mCenterXFraction * total.width;
    mCenterY = mCenterYFraction * total.height;
    // Both radii scale with the width alone, so a change of height moves the centre but leaves the
    // radii as they are.
    mInnerRadius = mInnerRadiusFraction * total.width;
    mOuterRadius = mOuterRadiusFraction * total.width;

    // {0, 0} means "no zero mark" to addLayeredLayers. It is set again on each update, so a mark
    // from an earlier parameter or size does not linger.
    mZeroOrigin = CLinearBitmap::CPoint{0, 0};
    if (mUIParam) {
        const double d0 = mUIParam->normToDisplay(0, 0.0);
        const double d1 = mUIParam->normToDisplay(0, 1.0);
        int32_t dx = 0;
        int32_t dy = 0;
        // zeroMarkOffset would refuse equal values as well; testing here first lets the case be
        // reported, while a mark left out for its position stays silent.
        if (d0 == d1)
            printViewLine(CString("Knob zero mark: equal display values at 0 and 1"), getFullName());
        else if (CKnobFrames::zeroMarkOffset(d0, d1, mOuterRadius, dx, dy))
            mZeroOrigin = CLinearBitmap::CPoint{mImageOrigin.x + dx, mImageOrigin.y + dy};
    }

    CImageSet* set = imageSet();
    // The ranges present in the set decide the style. "KnobTeeth" is tested first, so a set that
    // has both names is toothed, and a knob without a set falls to the single-range style.
    if (set && set->range(CString("KnobTeeth")))
        mStyle = kStyleToothed;
    else if (set && set->range(CString("BG")))
        mStyle = kStyleLayered;
    else
        mStyle = kStyleSingle;

    // Only the chosen style's entries are refreshed; entries of the other styles may hold values
    // from an earlier set, so drawing code must read only those of its own style.
    if (mStyle == kStyleSingle) {
        mRanges[kRangeCurrent] = findImageRange(CString());
    } else if (mStyle == kStyleLayered) {
        for (const CRangeName& r : kLayeredRanges)
            mRanges[r.field] = findImageRange(CString(r.name));
    } else {
        for (const CRangeName& r : kToothedRanges)
            mRanges[r.field] = findImageRange(CString(r.name));
    }
    // Needs both mStyle and the fresh ranges, hence its place at the end.
    checkRanges();
    return nullptr;
}

// Turns the style and ranges into the draw flags that the add...Layers methods read, and reports
// each piece that will be left out. The flags start as true on each call, so a piece switched off
// for one image set comes back with a better one.
void CKnob::checkRanges()
{
    CImageSet* set = imageSet();
    const auto report = [this](const char* text) { printViewLine(CString(text), getFullName()); };
    mDrawStatic = true;
    mDrawStaticColor = true;
    mDrawSingleRange = true;
    // The set is not null in this branch, since the toothed style is chosen only when a set with
    // "KnobTeeth" exists.
    if (mStyle == kStyleToothed) {
        // Frame 0 belongs to the pointer: a missing static range draws nothing.
        mDrawStatic = set->range(CString("KnobStatic")) != nullptr;
        mDrawStaticColor = set->range(CString("KnobStaticColor")) != nullptr;
        if (!mDrawStatic)
            report("Knob: no range KnobStatic, its frame is not drawn");
        if (!mDrawStaticColor)
            report("Knob: no range KnobStaticColor, its frame is not drawn");
        if (mRanges[kRangeTeeth].isEmpty())
            report("Knob: empty range KnobTeeth, the teeth are not drawn");
    } else if (mStyle == kStyleSingle) {
        // The value frames are the range's own frames plus its first frame again: only a
        // range from frame 0 gives the frames meant.
        const CKnobFrameRange& current = mRanges[kRangeCurrent];
        // An empty range passes without a report, because addSingleRangeLayers returns before it
        // reads the flag.
        mDrawSingleRange = current.isEmpty() || current.first == 0;
        if (!mDrawSingleRange)
            report("Knob: a single range must start at frame 0, its value frames are not drawn");
    }
}

// ---- draw preparation ------------------------------------------------------------------------

void CKnob::updatePointerColor()
{
    CViewColorTable* table = colorTable();
    CDynamicPalette* palette = table && table->rootColors ? table->rootColors->palette : nullptr;
    if (!palette)
        return;
    CString name;
    if (CColorSwatch* swatch = mColorSwatch.resolve())
        name = swatch->colorAt(mColorIndex);
    const CColor* source = palette->findColor(name, 0.0);
    // The ramp is rebuilt only when the source colour's change count differs from the one last
    // used, which spares working out every shade for each draw.
    if (source && source->changeCount() != mPointerColorStamp) {
        double r = 1.0, g = 1.0, b = 1.0;
        if (const uint8_t* shades = source->shades()) {
            // The last shade row, index 255, gives the full-strength colour, and its bytes are
            // scaled to 0..1. A source without shades leaves the white set above.
            const uint8_t* top = shades + 255 * CColor::kShadeBytes;
            r = top[0] / 255.0;
            g = top[1] / 255.0;
            b = top[2] / 255.0;
        }
        CKnobFrames::buildPointerColor(mPointerColor, r, g, b);
        mPointerColorStamp = source->changeCount();
        table->setSlotName(kPointerSlot, CString("RAW"));
    }
    // The slot holds the knob's own colour in every state, after any resolution.
    table->resolveColors();
    const int32_t slots = table->slotNames.count();
    // slotColors holds one run of slots after another, so stepping by the slot count reaches the
    // same slot in each run: with 8 slots and pointer slot 3, entries 3, 11, 19 and so on. The
    // test on slots keeps out tables too short to have the slot, including an empty one, where the
    // step would be 0.
    for (int32_t i = kPointerSlot; slots > kPointerSlot && i < table->slotColors.count(); i += slots)
        table->slotColors[i] = &mPointerColor;
}

// Appends one image layer to the prepared list, which draw() later paints in order, so later calls
// land on top. A missing frame, image or layer, or a full list, is skipped silently; callers can
// therefore ask for optional pieces without checking. mChoices records the same entry at the same
// index.
void CKnob::addLayer(int32_t frame, int32_t layer, CLinearBitmap::CPoint origin, double opacity)
{
    CImageSet* set = imageSet();
    if (!set || frame == CKnobFrames::kNoFrame || mPreparedCount >= kMaxLayers)
        return;
    CImage* image = set->image(frame);
    CImageLayer* imageLayer = image && layer < image->layerCount() ? image->layer(layer) : nullptr;
    if (!imageLayer)
        return;
    CPreparedLayer& prepared = mLayers[mPreparedCount];
    prepared.origin = origin;
    prepareImageLayer(prepared.draw, imageLayer, getColorSlotColor(imageLayer->colorSlot()), false, false, opacity);
    mChoices[mPreparedCount] = CLayerChoice{frame, layer, opacity};
    ++mPreparedCount;
}

void CKnob::addToothedLayers(double v)
{
    const double t = CKnobFrames::clamp01(v);
    if (mDrawStatic)
        addLayer(mRanges[kRangeStatic].first, 0, mImageOrigin, 1.0);
    // The teeth take the raw v and wrap by themselves, while the pointer and light use the clamped
    // t.
    addLayer(CKnobFrames::teethFrame(mRanges[kRangePointer], mRanges[kRangeTeeth], v), 0, mImageOrigin, 1.0);
    addLayer(CKnobFrames::frameAt(mRanges[kRangePointer], t), 0, mImageOrigin, 1.0);
    if (mDrawStaticColor)
        addLayer(mRanges[kRangeStaticColor].first, 0, mImageOrigin, 1.0);
    addLayer(CKnobFrames::frameAt(mRanges[kRangeLight], t), 0, mImageOrigin, 1.0);
}

void CKnob::addLayeredLayers(double v)
{
    // Every frame is offset by the first frame of the state's range; a missing range
    // adds nothing (not frame offset - 1).
    const CImageSet* set = imageSet();
    // Looked up at each preparation rather than stored, so a change of state shifts the frames at
    // once. With a state range starting at 40, relative frame 5 becomes 45.
    const CImageSet::CRange* state = set ? set->range(knobStateRangeName(*this)) : nullptr;
    const int32_t offset = state ? int32_t(state->first) : 0;
    const auto shifted = [offset](int32_t frame) {
        return frame == CKnobFrames::kNoFrame ? frame : frame + offset;
    };
    addLayer(shifted(CKnobFrames::frameAt(mRanges[kRangeHairlines], 0.0)), 0, mImageOrigin, 1.0);
    if (mZeroOrigin.x != 0 || mZeroOrigin.y != 0)
        addLayer(shifted(CKnobFrames::frameAt(mRanges[kRangeHairlineZero], 0.0)), 0, mZeroOrigin, 1.0);
    // The state's own first frame, or frame 0 when the state has no range. It covers the hairlines
    // and lies under the glow, base and indicator.
    addLayer(offset, 0, mImageOrigin, 1.0);
    if (mGlowLevel != 0.0) {
        const CColor* glow = getColorSlotColor(kGlowSlot);
        const double opacity = CKnobFrames::glowOpacity(mGlowLevel, glow ? glow->opacity() : 0.0);
        addLayer(shifted(CKnobFrames::frameAt(mRanges[kRangeColorHover], 0.0)), 0, mImageOrigin, opacity);
    }
    addLayer(shifted(CKnobFrames::layeredBaseFrame(mRanges[kRangeBase], v)), 0, mImageOrigin, 1.0);
    addLayer(shifted(CKnobFrames::layeredQuantisedFrame(mRanges[kRangeLED], v)), 0, mImageOrigin, 1.0);
    addLayer(shifted(CKnobFrames::frameAt(mRanges[kRangeColor], 0.0)), 0, mImageOrigin, 1.0);
    addLayer(shifted(CKnobFrames::layeredQuantisedFrame(mRanges[kRangeIndicator], v)), 0, mImageOrigin, 1.0);
}

// Stacks layers 0 and 1 of the value's frame, then layer 2 of the range's first frame, which stays
// the same whatever the value.
void CKnob::addSingleRangeLayers(double v)
{
    const CImageSet* set = imageSet();
    if (set && set->imageCount() > kSingleRangeBackFrame)
        addLayer(kSingleRangeBackFrame, 0, mImageOrigin, 1.0);
    const CKnobFrameRange& current = mRanges[kRangeCurrent];
    if (current.isEmpty())
        return;
    // With the range starting at frame 0 its offset is 0 (see checkRanges).
    if (mDrawSingleRange) {
        const int32_t frame = CKnobFrames::frameAt(current, CKnobFrames::clamp01(v));
        addLayer(frame, 0, mImageOrigin, 1.0);
        addLayer(frame, 1, mImageOrigin, 1.0);
    }
    addLayer(current.first, 2, mImageOrigin, 1.0);
}

// Chooses the layers for the displayed value; draw() only replays them. The pointer colour is
// updated first because addLayer hands slot colours to the layers it prepares.
bool CKnob::prepareDraw()
{
    if (mUseKnobPointerColor)
        updatePointerColor();
    mPreparedCount = 0;
    const double v = mDisplayedValue;
    if (mStyle == kStyleToothed)
        addToothedLayers(v);
    else if (mStyle == kStyleLayered)
        addLayeredLayers(v);
    else
        addSingleRangeLayers(v);
    return true;
}

CErrorList* CKnob::draw(CRenderJob* job)
{
    if (!job || !job->target)
        return nullptr;
    // Origins are in the view's coordinates; subtracting the job's x and y moves them into the
    // target's.
    for (int32_t i = 0; i < mPreparedCount; ++i)
        if (const CLinearBitmap::CLayerDraw* record = mLayers[i].draw)
            job->target->drawImageLayer(*record, mLayers[i].origin.x - job->x, mLayers[i].origin.y - job->y,
                                        job->clip);
    return nullptr;
}

} // namespace zek
