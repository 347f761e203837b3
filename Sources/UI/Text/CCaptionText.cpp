/*
 * Turns one line of caption text into a list of positioned image layers. measure and addGlyphPass
 * both walk the text through parseGlyph, so sizes and drawing agree on what counts as one item.
 * buildGlyphs appends the shadow passes before the text pass, and draw blits in list order, which
 * puts the text on top. The measured size must be stored in textWidth and textHeight before
 * buildGlyphs, because the alignment reads them.
 */
#include "UI/Text/CCaptionText.h"

#include "Core/CConsole.h"
#include "Core/Rounding.h"
#include "Other/CFont.h"
#include "Other/CImageLayer.h"
#include "UI/Resources/CFontObject.h"
#include "UI/Resources/CImageSetObject.h"
#include "UI/Text/TextSupport.h"

#include <algorithm>
#include <cmath>

namespace zek {

namespace {

// The outline passes, one unit each way, not scaled.
constexpr double kOutline[4][2] = {{-1.0, 0.0}, {0.0, -1.0}, {1.0, 0.0}, {0.0, 1.0}};

} // namespace

const CFont* CCaptionText::regularFont() const
{
    return fontObject ? fontObject->font(CFontObject::kStyleRegular) : nullptr;
}

// Leaves index on the last character it used, not one past it, because the callers' loops add one.
// A non-empty colourName is also how the callers tell an image from a character.
void CCaptionText::parseGlyph(const CFont& font, int32_t& index, const CImageLayer*& layer, CString& colourName) const
{
    layer = nullptr;
    colourName = CString();
    const int32_t length = text.length();
    if (text.charAt(index) != '[') {
        if (const CImage* glyph = textsupport::fontGlyph(&font, text.charAt(index)))
            layer = glyph->firstLayer();
        return;
    }
    if (index + 4 < length && text.mid(index + 1, 4) == "IMG=") {
        const int32_t hash = text.find("#", index + 5);
        // The colour's ":" counts only inside the tag: a ":" after its "]" is caption text.
        const int32_t tagEnd = hash >= 0 ? text.find("]", hash + 1) : -1;
        int32_t colon = hash >= 0 ? text.find(":", hash + 1) : -1;
        // In "[IMG=a#b]: x" the "]" is at 8 and the ":" at 9, so the colon is dropped. Without a
        // "]" tagEnd is -1, which drops a colon at any position.
        if (colon > tagEnd)
            colon = -1;
        const int32_t close = hash < 0 ? -1 : text.find("]", (colon >= 0 ? colon : hash) + 1);
        if (hash >= 0 && close >= 0) {
            // For "[IMG=is.a#b:Red]" at index 0, hash is 9, colon 11 and close 15, which gives the
            // set "is.a", the range "b" and the colour "Red".
            const CString setName = text.mid(index + 5, hash - index - 5);
            const int32_t rangeEnd = colon >= 0 ? colon : close;
            const CString rangeName = text.mid(hash + 1, rangeEnd - hash - 1);
            // The default must be exactly "Text": addGlyphPass compares with this word to choose
            // the text colour slot over the palette.
            colourName = colon >= 0 ? text.mid(colon + 1, close - colon - 1) : CString("Text");
            if (const CImage* image = textsupport::usable(CImageSetObject::findImage(setName, rangeName, true)))
                layer = image->firstLayer();
            index = close;
            return;
        }
    }
    const CString line = CString("Errors in caption: ") + text.toNarrow();
    CConsole::printLine(line.c_str(), true);
    const int32_t close = text.find("]", index + 1);
    // Without a "]" the index goes to the last character, so the caller's loop ends there.
    index = close >= 0 ? close : length - 1;
}

void CCaptionText::measure(double& width, double& height, bool thousandths) const
{
    width = 0.0;
    height = 0.0;
    const CFont* font = regularFont();
    if (!font || text.isEmpty())
        return;
    // Set before the loop, so a text whose glyphs are all missing still has the font's height.
    height = (font->ascent() + font->descent()) * scale;
    const int32_t length = text.length();
    const double resolution = thousandths ? 1000.0 : 1.0;
    for (int32_t i = 0; i < length; ++i) {
        const CImageLayer* layer = nullptr;
        CString colourName;
        parseGlyph(*font, i, layer, colourName);
        if (!layer)
            continue;
        if (!colourName.isEmpty()) {
            width += roundHalfAway(textsupport::extentWidthOf(*layer, scale));
            height = std::max(height, textsupport::extentHeightOf(*layer, scale));
        } else if (i == length - 1) {
            // An advance of 7.2346 adds 7.235 with thousandths and 7 without.
            width += roundHalfAway(resolution * textsupport::advanceOf(*layer, scale)) / resolution;
        } else {
            width += std::floor(textsupport::advanceOf(*layer, scale));
        }
    }
}

bool CCaptionText::buildGlyphs()
{
    const CFont* font = regularFont();
    if (!font)
        return false;
    glyphs.clear();
    // An empty text is a success with nothing to draw.
    if (text.isEmpty())
        return true;
    if (shadowColorSlot >= 0) {
        const CColor* shadow = owner ? owner->slotColor(shadowColorSlot) : nullptr;
        for (const auto& offset : kOutline)
            addGlyphPass(*font, true, shadow, offset[0], offset[1]);
        // At scale 2 there are two steps, with d 0.75 and then 1.5. A scale that rounds to 0 skips
        // the loop, so the division by steps never meets a zero.
        const int32_t steps = roundToInt32(scale);
        for (int32_t k = 1; k <= steps; ++k) {
            const double d = scale * 0.75 * k / steps;
            addGlyphPass(*font, true, shadow, d, d);
        }
    }
    addGlyphPass(*font, false, nullptr, 0.0, 0.0);
    return true;
}

void CCaptionText::addGlyphPass(const CFont& font, bool usePassColour, const CColor* passColour, double dx, double dy)
{
    double x = originX;
    // With 100 available, a text width of 60, a gap of 2 at scale 1.5 and a border of 4,
    // right-aligned text moves by 33. Centred text wider than the box is held at its left edge.
    if (alignmentH == kAlignRight)
        x += availableWidth - textWidth - rightSideGap * scale - rightBorder;
    else if (alignmentH == kAlignCentreH)
        x += std::max(0.0, (availableWidth - textWidth) * 0.5);
    double y = originY;
    // Unlike the horizontal case this offset is not clamped, so a text taller than the box
    // overhangs it equally above and below.
    if (alignmentV == kAlignBottom)
        y += availableHeight - textHeight;
    else if (alignmentV == kAlignCentreV)
        y += (availableHeight - textHeight) * 0.5;
    const double ascent = font.ascent() * scale;
    const double descent = font.descent() * scale;
    if (text.isEmpty())
        return;
    // A taller image makes textHeight exceed the font's height; the surplus is halved to centre
    // the characters. With height 30, ascent 15 and descent 5 the gap is 5.
    const double gap = (textHeight - ascent - descent) * 0.5;
    x += dx;
    // Snapped once for the whole pass, so its characters share one y.
    const double baseline = textsupport::snapToPixel(y + dy + ascent + gap);

    const int32_t length = text.length();
    for (int32_t i = 0; i < length; ++i) {
        const CImageLayer* layer = nullptr;
        CString colourName;
        parseGlyph(font, i, layer, colourName);
        if (!layer)
            continue;
        const CColor* colour = passColour;
        if (!usePassColour) {
            colour = nullptr;
            if (owner) {
                colour = !colourName.isEmpty() && colourName != "Text" ? owner->paletteColor(colourName)
                                                                       : owner->slotColor(textColorSlot);
            }
        }
        GlyphItem item;
        item.x = int32_t(textsupport::snapToPixel(x));
        double advance;
        if (!colourName.isEmpty()) {
            // An image is centred in the whole box, whatever the alignment and the pass.
            item.y = int32_t(
                textsupport::snapToPixel(originY + availableHeight * 0.5 - textsupport::extentHeightOf(*layer, scale) * 0.5));
            advance = roundHalfAway(textsupport::extentWidthOf(*layer, scale));
        } else {
            item.y = int32_t(baseline);
            const double exact = textsupport::advanceOf(*layer, scale);
            // Follows the rounding in measure, so the pass is as wide as the size used for the
            // alignment.
            advance = i == length - 1 ? roundHalfAway(exact) : std::floor(exact);
        }
        // Without an owner the item is still added, with a null layer that draw skips.
        item.layer = owner ? owner->prepareImageLayer(*layer, colour) : nullptr;
        glyphs.add(item);
        x += advance;
    }
}

void CCaptionText::draw(CLinearBitmap& bitmap, const CLinearBitmap::CRect& rect, const CLinearBitmap::CRect& clip) const
{
    // Items are in window pixels: an x of 120 in a painted rectangle that starts at 100 lands at
    // 20 in the bitmap.
    for (const GlyphItem& item : glyphs) {
        if (item.layer)
            bitmap.drawImageLayer(*item.layer, item.x - rect.x, item.y - rect.y, clip);
    }
}

} // namespace zek
