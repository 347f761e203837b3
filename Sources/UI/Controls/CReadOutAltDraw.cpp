// CReadOutAlt: measuring, placing, scrolling and drawing the line of text, the cursor
// and the selection (see CReadOutAlt.h).

#include "UI/Controls/CReadOutAlt.h"

#include "Core/Rounding.h"
#include "Other/CFont.h"
#include "Other/CImage.h"
#include "Other/CImageLayer.h"
#include "UI/Layout/CValueGraph.h"
#include "UI/Layout/CViewArea.h"
#include "UI/Resources/CFontObject.h"
#include "UI/Text/TextSupport.h"
#include "UI/Views/CRenderJob.h"
#include "UI/Views/CViewColorTable.h"

#include <algorithm>
#include <cmath>

namespace zek {

namespace {

// Turns the text into character positions, highlight rectangles and glyph placements, then paints
// them. layoutText measures the line and places it in the box, updateCursorRect derives the scroll
// offset and the cursor's rectangle from that, and updateSelectionRect reads the offset, so they
// run in this order. prepareDraw converts the same positions into mGlyphs, and draw paints that
// list plus the highlight layers. Changes of font, alignment or view area come back to layoutText,
// while a cursor blink leaves the layout alone.
constexpr int32_t kRegularStyle = 3;
constexpr double kRectTolerance = 2.2204461e-16;

// The tolerance is relative and lets only rounding noise pass: around 100 it is about 4.4e-14. The
// comparison must be <= so that two zeros match, because storeHighlight compares empty rectangles
// too.
bool nearlySame(double a, double b)
{
    return std::fabs(a - b) <= kRectTolerance * (std::fabs(a) + std::fabs(b));
}

CViewAreaRect toAreaRect(const CReadOutAlt::HighlightRect& r)
{
    return CViewAreaRect{r.x, r.y, r.width, r.height};
}

} // namespace

bool CReadOutAlt::HighlightRect::operator==(const HighlightRect& other) const
{
    return nearlySame(x, other.x) && nearlySame(y, other.y) && nearlySame(width, other.width) &&
           nearlySame(height, other.height);
}

double CReadOutAlt::scale() const
{
    return windowScale();
}

// mPositions holds one entry per character plus the end of the text. An index below 0 gives 0 and
// one past the table gives the text width, so callers may ask for cursor + 1 without a check.
double CReadOutAlt::positionAt(int32_t i) const
{
    if (i < 0)
        return 0.0;
    return size_t(i) < mPositions.size() ? mPositions[size_t(i)] : mTextWidth;
}

// The character code is the image index in the font. layoutText and prepareDraw both choose glyphs
// here, so a character shown as "?" is also measured as "?"; one with no glyph at all takes no
// width and is not drawn.
const CImage* CReadOutAlt::glyphFor(char32_t code, bool* replaced) const
{
    const CFont* font = mFont ? mFont->font(kRegularStyle) : nullptr;
    if (replaced)
        *replaced = false;
    if (!font)
        return nullptr;
    if (int32_t(code) < font->imageCount())
        if (const CImage* glyph = textsupport::usable(font->image(int32_t(code))))
            return glyph;
    // '?' is code 63, so the font needs at least 64 images before that index exists.
    if (font->imageCount() >= 64)
        if (const CImage* glyph = textsupport::usable(font->image('?'))) {
            if (replaced)
                *replaced = true;
            return glyph;
        }
    return nullptr;
}

// ---- attributes --------------------------------------------------------------------------------

CErrorList* CReadOutAlt::attrFontName(CVariant& value)
{
    const CString* text = nullptr;
    const CString name = value.readString(text) && text ? *text : CString();
    if (name.isEmpty())
        return ZEK_ERROR("@zekstr_CReadOutAlt_attrFontName_FontNameEmpty Attribute 'font-name' is empty");
    // The cast gives null both for an unknown name and for an object that is not a font; either
    // way mFont stays as it was.
    auto* font = dynamic_cast<CFontObject*>(findObject(name));
    if (!font)
        return ZEK_ERROR("@zekstr_CReadOutAlt_attrFontName_NoFont Font '%1' not found.", name);
    mFont = font;
    // This also runs layoutText when neither size is "compact", so the positions follow the new
    // font.
    if (CErrorList* error = updateCompactSize())
        return ZEK_PASS_ON(error);
    invalidateArea();
    return nullptr;
}

namespace {

// Maps the attribute to the codes layoutText uses: 1 for the far edge, 0 for "center", -1 for the
// near edge. Unknown words and values that are not strings also give -1.
int32_t alignmentOf(CVariant& value, const char* far)
{
    const CString* text = nullptr;
    if (!value.readString(text) || !text)
        return -1;
    if (*text == far)
        return 1;
    return *text == "center" ? 0 : -1;
}

} // namespace

CErrorList* CReadOutAlt::attrTextAlignment(CVariant& value)
{
    const int32_t alignment = alignmentOf(value, "right");
    if (alignment != mAlignH) {
        mAlignH = alignment;
        layoutText();
        invalidateArea();
    }
    return nullptr;
}

CErrorList* CReadOutAlt::attrTextAlignmentV(CVariant& value)
{
    const int32_t alignment = alignmentOf(value, "bottom");
    if (alignment != mAlignV) {
        mAlignV = alignment;
        layoutText();
        invalidateArea();
    }
    return nullptr;
}

CErrorList* CReadOutAlt::attrTextColor(CVariant& value)
{
    const CString* text = nullptr;
    const CString name = value.readString(text) && text ? *text : CString();
    // Slot 0 is the slot prepareDraw reads for the glyph color.
    if (CViewColorTable* table = colorTable())
        table->setSlotName(0, name);
    invalidateArea();
    return nullptr;
}

// ---- layout --------------------------------------------------------------------------------------

void CReadOutAlt::layoutText()
{
    const CFont* font = mFont ? mFont->font(kRegularStyle) : nullptr;
    if (!font) {
        // Keeps the one end entry, so the table is never empty. With a text height of 0 the
        // highlight updates below produce empty rectangles, which clear their layers.
        mPositions.assign(1, 0.0);
        mTextX = mBaselineY = mTextWidth = mTextHeight = mTextTop = 0.0;
        clearDrawLayerRect(mTextLayer);
        updateCursorRect(false);
        updateSelectionRect();
        return;
    }
    const double s = scale();
    const double ascent = font->ascent() * s;
    mTextHeight = (font->ascent() + font->descent()) * s;
    const int32_t length = int32_t(mText.size());
    mPositions.assign(size_t(length) + 1, 0.0);
    double x = 0.0;
    for (int32_t i = 0; i < length; ++i) {
        mPositions[size_t(i)] = x;
        const CImage* glyph = glyphFor(mText[size_t(i)], nullptr);
        const double advance = glyph ? textsupport::advanceOf(*glyph->firstLayer(), s) : 0.0;
        // Whole pixels between characters; the last one rounds.
        x += i + 1 < length ? std::floor(advance) : roundHalfAway(advance);
    }
    mPositions[size_t(length)] = x;
    mTextWidth = x;

    CViewArea* viewArea = area();
    const double left = viewArea ? viewArea->nodeValue(CViewArea::slotInnerBorderLeft) : 0.0;
    const double top = viewArea ? viewArea->nodeValue(CViewArea::slotInnerBorderTop) : 0.0;
    const double right = viewArea ? viewArea->nodeValue(CViewArea::slotInnerBorderRight) : 0.0;
    const double bottom = viewArea ? viewArea->nodeValue(CViewArea::slotInnerBorderBottom) : 0.0;
    const CViewAreaRect& total = totalRect();
    const double width = total.width - left - right;
    const double height = total.height - top - bottom;
    int32_t alignment = mAlignH;
    mLeftClip = 0.0;
    // A text exactly as wide as the box still fits and keeps its own alignment. A nonzero
    // mLeftClip is the mark of an overflowing text that updateCursorRect and prepareDraw test.
    if (mTextWidth > width) {
        alignment = 1;
        mLeftClip = left;
    }
    // With a left border of 4, a box 100 wide, a text of 160 and scale 1, the text starts at 4 +
    // 100 - 160 - 2 = -58 and ends at 102, 2 short of the box edge at 104.
    if (alignment == 1)
        mTextX = left + width - mTextWidth - 2.0 * s;
    else if (alignment == 0)
        mTextX = left + (width - mTextWidth) / 2.0;
    else
        mTextX = left;
    if (mAlignV == 1)
        mTextTop = top + height - mTextHeight;
    else if (mAlignV == 0)
        mTextTop = top + (height - mTextHeight) / 2.0;
    else
        mTextTop = top;
    mBaselineY = mTextTop + ascent;
    snapImageRect(mTextLayer, CViewAreaRect{left, top, width, height});
    // The cursor goes first because it may change mScrollOffset, which the selection rectangle
    // adds to its x.
    updateCursorRect(false);
    updateSelectionRect();
}

CErrorList* CReadOutAlt::updateCompactSize()
{
    // Measures first, so the sizes below come from the current text, font and scale.
    layoutText();
    // The compact sizes are stored without the window scale. Height is rounded up in pixels before
    // the division: 17.3 at scale 1.5 becomes 18 / 1.5 = 12. The width is already a whole number.
    const double s = scale();
    if (getAttrString("width") == "compact")
        if (CErrorList* error = setAttrChecked(CString("compact-width"), mTextWidth / s, true))
            return ZEK_PASS_ON_OBJECT(error, getFullName());
    if (getAttrString("height") == "compact")
        if (CErrorList* error = setAttrChecked(CString("compact-height"), std::ceil(mTextHeight) / s, true))
            return ZEK_PASS_ON_OBJECT(error, getFullName());
    return nullptr;
}

CErrorList* CReadOutAlt::onViewAreaUpdate(const CViewAreaRect& total, const CViewAreaRect& clip)
{
    if (CErrorList* error = CView::onViewAreaUpdate(total, clip))
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    const double s = scale();
    // Advances are rounded after scaling, so a new scale can change even the unscaled compact
    // width. The stored scale starts at 0, so the first update with a real scale queues this too.
    if (s != mLastVisualScale) {
        mLastVisualScale = s;
        if (CViewArea* viewArea = area())
            viewArea->graph().queueCompactSizeUpdate(viewArea);
    }
    layoutText();
    // The highlights from scratch: their rectangles belong to the old layout.
    const int32_t cursor = mCursor;
    const int32_t start = mSelectionStart;
    const int32_t end = mSelectionEnd;
    // The rectangles are relative to the view, so a view that only moved yields equal ones, which
    // storeHighlight would skip. Passing through "no cursor, no selection" empties both and resets
    // the scroll to 0; setCursor then builds them again from the saved indexes.
    mCursor = mSelectionStart = mSelectionEnd = -1;
    updateCursorRect(false);
    updateSelectionRect();
    setCursor(cursor, start, end, false);
    if (mKeyboardRequested)
        if (CErrorList* error = openVirtualKeyboard())
            return ZEK_PASS_ON_OBJECT(error, getFullName());
    return nullptr;
}

// Repaints the old and the new place and updates the layer only when the rectangle changed. With
// force an unchanged rectangle is repainted as well, which a blink needs.
void CReadOutAlt::storeHighlight(HighlightRect& last, const HighlightRect& next, int32_t layer, bool force)
{
    if (next == last) {
        if (force)
            invalidateRect(toAreaRect(last));
        return;
    }
    invalidateRect(toAreaRect(last));
    last = next;
    if (next.width > 0.0 && next.height > 0.0)
        snapImageRect(layer, toAreaRect(next));
    else
        clearDrawLayerRect(layer);
    invalidateRect(toAreaRect(next));
}

void CReadOutAlt::updateCursorRect(bool force)
{
    HighlightRect next;
    double scroll = 0.0;
    if (mCursor >= 0) {
        const double m = 2.0 * scale();
        // Starts from the current offset, so the text moves only when the cursor would leave the
        // view. Without a cursor the offset falls back to 0.
        scroll = mLeftClip != 0.0 ? mScrollOffset : 0.0;
        const double xc = mTextX + positionAt(mCursor);
        // Brings a cursor left of the box back to its left edge. With the text at -58 and the box
        // starting at 4, a cursor at index 0 gives an offset of 62.
        if (scroll + xc < mLeftClip)
            scroll = mLeftClip - xc;
        // Keeps the start of the text from moving right of the box's left edge, which would leave
        // a gap before it.
        if (mLeftClip != 0.0 && scroll + mTextX > mLeftClip)
            scroll = mLeftClip - mTextX;
        const int32_t length = int32_t(mText.size());
        // The character after the cursor stays inside the box (the text's end when none).
        const double following = mCursor + 1 <= length ? positionAt(mCursor + 1) : mTextWidth;
        // For an overflowing text, m equals the 2 scaled pixels layoutText left free at the right,
        // so this limit puts the end of the following character at the box edge at most. With the
        // cursor at the end the limit is m, and an offset of 0 stands.
        scroll = std::min(scroll, (mTextX + positionAt(length)) - (mTextX + following) + m);
        const double cursorX = scroll + xc - 1.0;
        if (cursorX >= mLeftClip - m)
            next = HighlightRect{cursorX, mTextTop, m, mTextHeight};
    }
    if (scroll != mScrollOffset) {
        mScrollOffset = scroll;
        // A new offset shifts every glyph, so repainting the cursor's rectangle alone would not
        // do.
        invalidateArea();
    }
    storeHighlight(mCursorRect, next, mCursorLayer, force);
}

void CReadOutAlt::updateSelectionRect()
{
    HighlightRect next;
    // The selection may run either way: start 5 and end 2 cover the same characters as 2 and 5. A
    // -1 at either end means no selection.
    const int32_t low = std::min(mSelectionStart, mSelectionEnd);
    const int32_t high = std::max(mSelectionStart, mSelectionEnd);
    if (low >= 0 && low != high) {
        const double origin = mTextX + mScrollOffset;
        const double x1 = origin + positionAt(low);
        const double x2 = origin + positionAt(high);
        CViewArea* viewArea = area();
        const auto border = [viewArea](int32_t slot) {
            return viewArea ? roundHalfAway(viewArea->nodeValue(slot)) : 0.0;
        };
        const double l = border(CViewArea::slotInnerBorderLeft);
        const double t = border(CViewArea::slotInnerBorderTop);
        const double r = border(CViewArea::slotInnerBorderRight);
        const double b = border(CViewArea::slotInnerBorderBottom);
        // Cuts off the part scrolled out at the left. A selection from -58 to 102 with mLeftClip 4
        // keeps 4 to 102; the limits below then hold it inside the rounded inner borders.
        const double left = std::max(mLeftClip, x1);
        const double width = x2 - left;
        if (width >= 1e-5 && mTextHeight >= 1e-5) {
            const CViewAreaRect& total = totalRect();
            const double x0 = std::max(left, l);
            const double xEnd = std::min(left + width, total.width - r);
            const double y0 = std::max(mTextTop, t);
            const double yEnd = std::min(mTextTop + mTextHeight, total.height - b);
            if (xEnd > x0 && yEnd > y0)
                next = HighlightRect{x0, y0, xEnd - x0, yEnd - y0};
        }
    }
    storeHighlight(mSelectionRect, next, mSelectionLayer, false);
}

CErrorList* CReadOutAlt::onCursorTimer()
{
    // Uses up one tick without toggling, so the cursor keeps its present state for a further
    // interval.
    if (mCursorHold) {
        mCursorHold = false;
        return nullptr;
    }
    mCursorShown = !mCursorShown;
    updateCursorRect(true);
    return nullptr;
}

// ---- drawing ------------------------------------------------------------------------------------------

bool CReadOutAlt::prepareDraw()
{
    if (CViewColorTable* table = colorTable())
        table->stateIndex = table->stateIndexOf(CString(mFocused || mHovered ? "Hover" : ""));
    // Emptied before the font check, so without a font draw finds no placements left from an
    // earlier pass.
    mGlyphs.clear();
    const CFont* font = mFont ? mFont->font(kRegularStyle) : nullptr;
    if (!font)
        return true;
    const CColor* color = getColorSlotColor(0);
    const CViewAreaRect& total = totalRect();
    const double s = scale();
    // Three dots before an unfocused text that does not fit.
    const CImage* dot = nullptr;
    double dotWidth = 0.0;
    double limit = mLeftClip;
    // '.' is code 46, so the font needs at least 47 images.
    if (!mFocused && mLeftClip != 0.0 && font->imageCount() >= 47)
        dot = textsupport::usable(font->image('.'));
    if (dot) {
        dotWidth = std::floor(textsupport::advanceOf(*dot->firstLayer(), s));
        // Leaves room for the dots: with mLeftClip 4 and dots 3 wide, characters starting left of
        // 13 are dropped whole.
        limit = mLeftClip + 3.0 * dotWidth;
    }
    const auto place = [this, &total, color](double x, double y, const CImage* glyph, double opacity) {
        GlyphPlacement placement;
        placement.x = int32_t(textsupport::snapToPixel(total.x + x));
        placement.y = int32_t(textsupport::snapToPixel(total.y + y));
        prepareImageLayer(placement.draw, glyph->firstLayer(), color, true, false, opacity);
        mGlyphs.push_back(placement);
    };
    double firstX = 0.0;
    bool first = true;
    for (size_t i = 0; i < mText.size(); ++i) {
        const double x = mTextX + mScrollOffset + positionAt(int32_t(i));
        if (!mFocused && x < limit)
            continue;
        bool replaced = false;
        const CImage* glyph = glyphFor(mText[i], &replaced);
        if (!glyph)
            continue;
        // Glyph frames hang from the top of the text line.
        place(x, mTextTop, glyph, replaced ? 0.5 : 1.0);
        // The dots attach to the first drawn character that is not a space, so no gap opens
        // between them and the text. If it stands at 15, dots 3 wide go to 12, 9 and 6.
        if (first && mText[i] != U' ') {
            firstX = x;
            first = false;
        }
    }
    if (dot)
        for (int32_t k = 1; k <= 3; ++k)
            place(firstX - k * dotWidth, mTextTop, dot, 1.0);
    return true;
}

CErrorList* CReadOutAlt::draw(CRenderJob* job)
{
    if (!job || !job->target)
        return nullptr;
    CLinearBitmap::CRect clip;
    if (clipDrawLayer(mTextLayer, *job, clip))
        for (const GlyphPlacement& glyph : mGlyphs)
            if (glyph.draw)
                job->target->drawImageLayer(*glyph.draw, glyph.x - job->x, glyph.y - job->y, clip);
    if (!mFocused)
        return nullptr;
    // A selection replaces the cursor: with both present only the selection is highlighted,
    // whatever the blink state.
    const bool selection = mSelectionStart >= 0 && mSelectionEnd >= 0 && mSelectionStart != mSelectionEnd;
    if (selection)
        drawHighlight(job, mSelectionLayer);
    else if (mCursor >= 0 && mCursorShown)
        drawHighlight(job, mCursorLayer);
    return nullptr;
}

} // namespace zek
