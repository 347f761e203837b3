// CTextView's area update, highlight layers, glyph preparation and drawing.

#include "UI/Text/CTextView.h"

#include "Core/CErrorList.h"
#include "Core/Rounding.h"
#include "Other/CColor.h"
#include "Other/CImage.h"
#include "Other/CImageLayer.h"
#include "UI/Layout/CValueGraph.h"
#include "UI/Layout/CViewArea.h"
#include "UI/Text/TextSupport.h"
#include "UI/Views/CRenderJob.h"
#include "UI/Views/CViewColorTable.h"

#include <algorithm>
#include <cmath>

namespace zek {

namespace {

// A caret or selection part counts as shown from this size on.
constexpr double kShownSize = 1e-5;
// The text's extra room beyond "max-text-height" before the limit applies.
constexpr double kMaxTextHeightSlack = 8.0;
// Added in unscaled units, after the text height has been divided by the visual scale.
constexpr double kTextHeightPad = 0.3;
// The fills use the colour itself, its last shade.
constexpr uint32_t kFullShade = CColor::kShadeCount - 1;

// Indexed by the slot constants, so the order here must match them. The first three entries are
// the ones prepareDraw caches; the text colours must stay consecutive, because a character's
// colour class is added to kSlotText to find its entry.
const char* const kSlotAttributes[] = {"paragraph-hover-color", "paragraph-select-color",
                                       "paragraph-select-text-color", "text-color", "text-color1", "text-color2"};

CViewAreaRect toAreaRect(const CTextWrapperOwner::Rect& r)
{
    return CViewAreaRect{r.x, r.y, r.width, r.height};
}

} // namespace

// Brings the wrapper in line with the new area, in an order that matters: borders first, then the
// height limit, the width and the available height, then the highlight rectangles that depend on
// the resulting layout. Pending edit box and keyboard requests come last, because they read
// paragraph positions.
CErrorList* CTextView::onViewAreaUpdate(const CViewAreaRect& total, const CViewAreaRect& clip)
{
    if (CErrorList* error = CView::onViewAreaUpdate(total, clip))
        return ZEK_PASS_ON(error);
    CViewArea* viewArea = area();
    if (!mWrapper || !viewArea)
        return nullptr;
    // The wrapper reports whether the borders differ from the ones it had, so an update with the
    // same borders keeps the existing line breaks.
    if (mWrapper->setInnerBorders(viewArea->nodeValue(CViewArea::slotInnerBorderLeft),
                                  viewArea->nodeValue(CViewArea::slotInnerBorderTop),
                                  viewArea->nodeValue(CViewArea::slotInnerBorderRight),
                                  viewArea->nodeValue(CViewArea::slotInnerBorderBottom)))
        mWrapper->invalidateWrap();
    // A limit of 1 or less leaves the height attribute alone.
    if (mMaxTextHeight > 1.0) {
        double width = 0.0;
        double height = 0.0;
        mWrapper->getTextSize(width, height);
        // Comparing with the last height seen keeps an update with unchanged text from writing the
        // attribute and queueing yet another size update.
        if (height != mLastTextHeight) {
            mLastTextHeight = height;
            const double h = height / visualScale();
            // With a limit of 100, a text height of 104 is inside the slack and gives 104.3, while
            // 108 is no longer below 100 + 8 and gives exactly 100. A text slightly over the limit
            // is thus shown whole instead of scrolling by a few units.
            const double limited = h < mMaxTextHeight + kMaxTextHeightSlack ? h + kTextHeightPad : mMaxTextHeight;
            if (CErrorList* error = setAttrChecked(CString("height"), limited, true))
                return ZEK_PASS_ON(error);
            viewArea->graph().queueCompactSizeUpdate(viewArea);
        }
    }
    // The text wraps to this width, so a change can alter the number of lines and with it the
    // compact size, which is why a new size pass is queued.
    if (total.width != mWrapper->width()) {
        mWrapper->setWidth(total.width);
        viewArea->graph().queueCompactSizeUpdate(viewArea);
    }
    if (total.height != mWrapper->availableHeight()) {
        mWrapper->setAvailableHeight(total.height);
        viewArea->graph().queueCompactSizeUpdate(viewArea);
    }
    updateHighlightLayers();
    // Requests wait for this point: the paragraph positions and the borders are current.
    if (mPendingEditBox) {
        // Cleared before the call, so an area update that happens while the box opens does not
        // open a second one, and a failed attempt is not repeated at the next update.
        mPendingEditBox = false;
        if (CErrorList* error = openEditBox())
            return ZEK_PASS_ON_OBJECT(error, getFullName());
    }
    if (mPendingKeyboard) {
        mPendingKeyboard = false;
        if (CErrorList* error = toggleVirtualKeyboard())
            return ZEK_PASS_ON_OBJECT(error, getFullName());
    }
    return nullptr;
}

// Turns the wrapper's hover, selection and caret state into draw layer rectangles; draw later
// fills or draws those layers without asking the wrapper where they are. A negative caret layer
// means the layers do not exist yet, and then the dirty flag stays as it is.
void CTextView::updateHighlightLayers()
{
    if (!mWrapper || mCaretLayer < 0)
        return;
    mHighlightsDirty = false;
    mWrapper->updateLayout();
    const double width = totalRect().width;
    const int32_t hover = mWrapper->hoverParagraph();
    const int32_t selected = mWrapper->selectedParagraph();
    // A band spans the full width of the view, whatever the length of the paragraph's text. An
    // index of -1 takes the same path with the wrapper's fallback paragraph.
    const auto band = [&](int32_t index) {
        const CTextWrapper::Paragraph& p = mWrapper->paragraph(index);
        return CViewAreaRect{0.0, p.y, width, p.height};
    };
    // The hovered row gets no hover band of its own when it is also the selected one.
    // updateRemoveGlyph relies on this and reads the selected layer in that case.
    if (hover != selected)
        snapImageRect(mHoverLayer, band(hover));
    else
        clearDrawLayerRect(mHoverLayer);
    snapImageRect(mSelectedLayer, band(selected));

    const auto shown = [](const CViewAreaRect& r) { return r.width >= kShownSize && r.height >= kShownSize; };
    // mLayersUsed is raised here and not lowered again: from the first time a selection part or
    // the caret has a visible size, draw includes these layers.
    for (int32_t part = 0; part < 3; ++part) {
        const CViewAreaRect r = toAreaRect(mWrapper->selectionRect(part));
        snapImageRect(mSelectionLayers[part], r);
        mLayersUsed = mLayersUsed || shown(r);
    }
    // A negative line key stands for a caret without a line. Otherwise the key is the y by which
    // the line is looked up, so the lookup needs the layout brought up to date above.
    const CTextWrapper::Position& caret = mWrapper->caret();
    const CTextWrapper::Line* line =
        caret.lineKey >= 0.0 ? mWrapper->findLineAtY(true, caret.lineKey) : nullptr;
    // A read-only list that has the key focus (for its keys) has nothing to type into.
    if (mWrapper->isCaretVisible() && line && !mWrapper->isReadOnly()) {
        const CViewAreaRect r{caret.x, line->y, 2.0, line->height};
        snapImageRect(mCaretLayer, r);
        mLayersUsed = mLayersUsed || shown(r);
    } else {
        clearDrawLayerRect(mCaretLayer);
    }
}

// An empty attribute gives null instead of whatever colour the slot would otherwise resolve to.
// draw depends on that: a null hover or selection colour means the band is not filled.
const CColor* CTextView::slotColorOrNull(int32_t slot)
{
    if (getAttrString(kSlotAttributes[slot]).isEmpty())
        return nullptr;
    return getColorSlotColor(slot);
}

// Places the remove glyph at the right end of the hovered row, in the same coordinates as the
// view's total rectangle. prepareDraw passes true to get the image ready as well; the pointer
// handling passes false, since it needs the rectangle alone. An empty rectangle tells draw that no
// glyph shows.
void CTextView::updateRemoveGlyph(bool prepare)
{
    const int32_t hover = mWrapper ? mWrapper->hoverParagraph() : -1;
    // A missing wrapper has already turned hover into -1, so the paragraph count is not asked of a
    // null pointer. The upper bound catches a hover index left over from a longer list.
    if (!mRemoveGlyph || hover < 0 || hover >= mWrapper->paragraphCount()) {
        mRemoveGlyphRect = CPixelRect{};
        return;
    }
    // The glyph is placed against a band's layer rectangle, so a stale layer would put it on the
    // previous row.
    if (mHighlightsDirty)
        updateHighlightLayers();
    const bool selected = hover == mWrapper->selectedParagraph();
    const CViewDrawLayer* layer = drawLayer(selected ? mSelectedLayer : mHoverLayer);
    if (!layer) {
        mRemoveGlyphRect = CPixelRect{};
        return;
    }
    const double scale = visualScale();
    const int32_t width = int32_t(textsupport::extentWidthOf(*mRemoveGlyph, scale));
    const int32_t height = int32_t(textsupport::extentHeightOf(*mRemoveGlyph, scale));
    const CTextWrapper::Paragraph& paragraph = mWrapper->paragraph(hover);
    const CPixelRect& band = layer->requestedRect;
    // Right-aligned in the band with a gap of 4 scaled pixels: a band at x 100 that is 300 wide
    // and a 16 pixel glyph at scale 1 give 100 + 300 - 16 - 4 = 380.
    mRemoveGlyphRect.x = int32_t(roundHalfAway(band.x + band.width - width - 4.0 * scale));
    // Centred in the row's whole-pixel height: a row 20.6 high at y 40 with a 12 pixel glyph, in a
    // view at y 10, gives (20 - 12) * 0.5 + 40 + 10 = 54.
    mRemoveGlyphRect.y = int32_t(textsupport::snapToPixel((std::trunc(paragraph.height) - height) * 0.5 +
                                                          paragraph.y + roundHalfAway(totalRect().y)));
    mRemoveGlyphRect.width = width;
    mRemoveGlyphRect.height = height;
    // The cached selection text colour is current here because prepareDraw fills the cache before
    // it calls this with prepare set.
    if (prepare)
        prepareImageLayer(mRemoveGlyphDraw, mRemoveGlyph, selected ? mCachedColors[kSlotSelectText] : slotColorOrNull(kSlotText),
                          true, false, 1.0);
}

// Collects the glyphs and arrows that touch the clip rectangle into mVisibleLines and mGlyphItems,
// with colours and pixel positions settled, so draw has nothing left to lay out. The order counts:
// the pending hover can change the highlights, and both must be settled before the colours and the
// remove glyph are worked out.
bool CTextView::prepareDraw()
{
    if (!mWrapper)
        return true;
    // A hover left pending by a removal is found again under the pointer.
    if (mPendingMouseX != 0.0 || mPendingMouseY != 0.0) {
        const CViewAreaRect& viewRect = totalRect();
        mWrapper->onMouseMove(false, mPendingMouseX - viewRect.x, mPendingMouseY - viewRect.y);
        mPendingMouseX = 0.0;
        mPendingMouseY = 0.0;
    }
    if (mHighlightsDirty)
        updateHighlightLayers();
    for (int32_t slot = 0; slot < 3; ++slot)
        mCachedColors[slot] = slotColorOrNull(slot);
    const CViewAreaRect& total = totalRect();
    const CViewAreaRect& clip = clipRect();
    // Line positions count from the top of the text, so the clip is moved into that space by
    // taking off the view's own y.
    const double top = clip.y - total.y;
    const double bottom = top + clip.height;
    const double areaY = roundHalfAway(total.y);
    const int32_t selected = mWrapper->selectedParagraph();

    mVisibleLines.clear();
    mGlyphItems.clear();
    CDynList* dynList = mSubListArrow ? mDynListSource.resolve() : nullptr;
    // When no line lies at the clip's top, the walk starts from the first line.
    const CTextWrapper::Line* line = mWrapper->findLineAtY(true, top);
    if (!line)
        line = mWrapper->firstLine();
    for (; line && line->y < bottom; line = line->next) {
        // Lines that end above the clip are passed over, but the last line of the text is kept
        // even then.
        if (line->y + line->height <= top && line->next)
            continue;
        const CTextWrapper::Paragraph& paragraph = mWrapper->paragraph(int32_t(line->paragraphIndex));
        const double opacity = paragraph.disabled ? mDisabledParagraphOpacity : 1.0;
        VisibleLine visible;
        visible.lineKey = line->y;
        visible.firstGlyph = mGlyphItems.count();
        double x = total.x + line->x;
        // Collecting starts at the first character that reaches the clip's left edge, or at a
        // separator even left of it. With the clip at x 100, a character at 95 with advance 8 ends
        // at 103 and is taken; one at 80 ends at 88 and merely moves x on.
        bool taking = false;
        for (const CTextWrapper::Char& ch : line->chars) {
            // In a justified line each space is widened by the line's extra, which moves
            // everything after it.
            const double advance = ch.advance + (ch.space ? line->justifyExtra : 0.0);
            if (ch.separator)
                visible.hasSeparator = true;
            if (!taking && (x + ch.advance >= clip.x || ch.separator))
                taking = true;
            if (taking && x >= clip.x + clip.width)
                break;
            if (taking && ch.glyph) {
                GlyphItem item;
                item.startX = x;
                item.endX = x + ch.advance;
                // Only the drawn position is snapped to a pixel; x itself keeps its fraction, so
                // rounding does not add up along the line.
                item.pixelX = int32_t(textsupport::snapToPixel(x));
                item.pixelY = int32_t(textsupport::snapToPixel(ch.shiftY + line->y + areaY + line->baselineShift));
                // Capped to the fixed number of layers an item keeps; further layers of a glyph
                // are not drawn.
                item.layerCount = uint32_t(std::min(ch.glyph->layerCount(), kMaxGlyphLayers));
                const CColor* color = nullptr;
                CDynamicPalette* actionPalette = nullptr;
                // The selected row's colour wins for text and plain glyphs. Other glyphs there
                // keep their normal colour, and a glyph with an action takes it from the palette
                // under the action's name, or has none when there is no colour table.
                if (int32_t(line->paragraphIndex) == selected && (ch.textChar || ch.plain)) {
                    color = mCachedColors[kSlotSelectText];
                } else if (ch.actionIndex < 0) {
                    color = slotColorOrNull(kSlotText + int32_t(ch.colorClass));
                } else if (const CViewColorTable* table = colorTable()) {
                    actionPalette = table->rootColors ? table->rootColors->palette : table->palette;
                    color = CViewColorTable::findPaletteColor(actionPalette, paragraph.actions[ch.actionIndex], 0.0);
                }
                for (uint32_t i = 0; i < item.layerCount; ++i) {
                    CImageLayer* layer = ch.glyph->layer(int32_t(i));
                    // An action image's layer with colour tag n takes the action's colour "[n]".
                    const CColor* layerColor =
                        actionPalette && layer->colorSlot() != 0
                            ? CViewColorTable::findPaletteColor(actionPalette,
                                                                paragraph.actions[ch.actionIndex] + "[" +
                                                                    CString::fromInt(layer->colorSlot()) + "]",
                                                                0.0)
                            : color;
                    prepareImageLayer(item.layers[i], layer, layerColor, true, false, opacity);
                }
                mGlyphItems.add(item);
            }
            // Skipped characters advance x too, otherwise the first one taken would start too far
            // left.
            x += advance;
        }
        visible.glyphCount = mGlyphItems.count() - visible.firstGlyph;
        if (dynList && dynList->getSubListId(mDynListGroup, int32_t(line->paragraphIndex)) != -1)
            prepareSubListArrow(visible, *line, areaY);
        mVisibleLines.add(visible);
    }
    updateRemoveGlyph(true);
    return true;
}

// Puts the arrow flush with the view's right edge and centres it in the line. It runs from
// prepareDraw after the colour cache is filled, since it reads the hover and selection text
// colours from there.
void CTextView::prepareSubListArrow(VisibleLine& visible, const CTextWrapper::Line& line, double areaY)
{
    const double scale = visualScale();
    const int32_t width = int32_t(textsupport::extentWidthOf(*mSubListArrow, scale));
    const int32_t height = int32_t(textsupport::extentHeightOf(*mSubListArrow, scale));
    const CViewAreaRect& total = totalRect();
    visible.arrowShown = true;
    visible.arrowX = int32_t(roundHalfAway(total.x + total.width - width));
    visible.arrowY = int32_t(roundHalfAway((line.height - height) * 0.5 + line.y + areaY + line.baselineShift));
    // The arrow takes the colour of the line's plain text, else the hover colour.
    bool plainText = false;
    for (const CTextWrapper::Char& ch : line.chars)
        plainText = plainText || (ch.glyph && ch.colorClass == 0);
    const bool selected = int32_t(line.paragraphIndex) == mWrapper->selectedParagraph();
    const CColor* color = !plainText ? mCachedColors[kSlotHover]
                          : selected ? mCachedColors[kSlotSelectText]
                                     : slotColorOrNull(kSlotText);
    prepareImageLayer(visible.arrowDraw, mSubListArrow, color, true, false, 1.0);
}

// Paints from back to front what prepareDraw collected: selected band, hover band, glyphs and
// arrows, text selection and caret, and last the remove glyph. Positions are made relative to the
// job's origin as they are handed to the target.
CErrorList* CTextView::draw(CRenderJob* job)
{
    CLinearBitmap::CRect base;
    if (!job || !job->target || !clipDrawLayer(1, *job, base))
        return nullptr;
    if (mWrapper && mWrapper->selectedParagraph() >= 0 && mCachedColors[kSlotSelect] && !isEffectivelyDisabled())
        fillRect(job, mSelectedLayer, mCachedColors[kSlotSelect], kFullShade);
    if (mCachedColors[kSlotHover])
        fillRect(job, mHoverLayer, mCachedColors[kSlotHover], kFullShade);

    const CViewAreaRect& total = totalRect();
    // top and bottom are moved into the text's own space to compare with the line keys, while left
    // and right stay absolute like the items' x. With the job at y 100, its clip at 20 and the
    // view at 90, top is 30.
    const double top = job->y + job->clip.y - total.y;
    const double bottom = top + job->clip.height;
    const double left = job->x + job->clip.x;
    const double right = left + job->clip.width;
    // While the remove glyph shows, the text under its row gives way to it.
    const CPixelRect& glyph = mRemoveGlyphRect;
    const bool glyphShown = glyph.width > 0 && mRemoveGlyphDraw;
    // Clears a strip left of the glyph as well: with the glyph at x 380 and scale 1, items of that
    // row starting beyond 364 are not drawn.
    const double giveWayX = glyph.x - 16.0 * visualScale();
    const auto hidden = [&](const GlyphItem& item) {
        return glyphShown && item.pixelY > glyph.y && item.pixelY < glyph.y + glyph.height && item.pixelX > giveWayX;
    };
    for (int32_t i = 0; i < mVisibleLines.count(); ++i) {
        // A line is above the job's clip once the next one starts at or before its top. The last
        // collected line has no successor to test, so it goes on to the checks below.
        if (i + 1 < mVisibleLines.count() && mVisibleLines[i + 1].lineKey <= top)
            continue;
        const VisibleLine& line = mVisibleLines[i];
        if (line.lineKey >= bottom)
            break;
        for (int32_t g = line.firstGlyph; g < line.firstGlyph + line.glyphCount; ++g) {
            const GlyphItem& item = mGlyphItems[g];
            // A line with a separator is not trimmed on the left, matching prepareDraw, which
            // takes separators from outside the clip.
            if (item.endX < left && !line.hasSeparator)
                continue;
            if (item.startX > right)
                break;
            if (hidden(item))
                continue;
            for (uint32_t k = 0; k < item.layerCount; ++k) {
                if (item.layers[k])
                    job->target->drawImageLayer(*item.layers[k], item.pixelX - job->x, item.pixelY - job->y,
                                                job->clip);
            }
        }
        if (line.arrowShown && line.arrowDraw)
            job->target->drawImageLayer(*line.arrowDraw, line.arrowX - job->x, line.arrowY - job->y, job->clip);
    }
    // Skipped until some selection part or the caret has had a visible size.
    if (mLayersUsed) {
        for (int32_t layer : mSelectionLayers)
            drawHighlight(job, layer);
        drawHighlight(job, mCaretLayer);
    }
    if (glyphShown)
        job->target->drawImageLayer(*mRemoveGlyphDraw, glyph.x - job->x, glyph.y - job->y, job->clip);
    return nullptr;
}

} // namespace zek
