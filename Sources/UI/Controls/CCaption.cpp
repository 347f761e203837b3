/*
 * Keeps one text record in step with the view's attributes and layout, and passes it on to
 * painting. The attribute handlers store font, title and alignment in mText, and updateTextSize
 * turns the measured pixels into compact sizes. onViewAreaUpdate supplies the rectangle and the
 * scale that this conversion needs. For painting, prepareDraw builds the glyphs that draw then
 * blits, while the record calls back through the owner methods at the end for colours and image
 * layers.
 */
#include "UI/Controls/CCaption.h"

#include "Core/CClassInfo.h"
#include "Core/CVariant.h"
#include "UI/Colors/CDynamicPalette.h"
#include "UI/Layout/CValueGraph.h"
#include "UI/Layout/CViewArea.h"
#include "UI/Resources/CFontObject.h"
#include "UI/Views/CRenderJob.h"
#include "UI/Views/CViewColorTable.h"

#include <cmath>

namespace zek {

namespace {

const char* const kCompact = "compact";

// A value that cannot be read as a string counts as empty text: attrFontName then reports an
// error, while attrTitle clears the title.
CString textOf(CVariant& value)
{
    const CString* text = nullptr;
    return value.readString(text) && text ? *text : CString();
}

// The alignment code of a keyword: high gives 1, "center" 0, anything else -1.
int32_t alignmentOf(const CString& text, const char* high)
{
    if (text == high)
        return 1;
    if (text == "center")
        return 0;
    // "left" and "top" are not tested for; they end here together with unknown words.
    return -1;
}

} // namespace

CCaption::CCaption()
{
    // Slot -1 stands until initChilds assigns a colour slot. Scale 0.0 marks a caption not yet
    // laid out, which updateTextSize tests for.
    mText.textColorSlot = -1;
    mText.shadowColorSlot = -1;
    mText.alignmentH = CCaptionText::kAlignLeft;
    mText.alignmentV = CCaptionText::kAlignTop;
    mText.scale = 0.0;
}

CCaption::~CCaption() = default;

CObject* CCaption::create()
{
    return new CCaption();
}

void CCaption::registerClass(CClassInfo* info)
{
    CView::registerClass(info);
    info->setAttrHandler("font-name", &forwardAttr<&CCaption::attrFontName>);
    info->setAttrHandler("text-alignment", &forwardAttr<&CCaption::attrTextAlignment>);
    info->setAttrHandler("text-alignment-v", &forwardAttr<&CCaption::attrTextAlignmentV>);
    info->setAttrHandler("text-color", &forwardAttr<&CCaption::attrTextColor>);
    info->setAttrHandler("title", &forwardAttr<&CCaption::attrTitle>);
}

CErrorList* CCaption::init()
{
    if (CErrorList* error = CView::init())
        return ZEK_PASS_ON(error);
    // The record calls back through this pointer for colours and image layers; it is a member of
    // its owner, so it cannot outlive it.
    mText.owner = this;
    // Read once: registerClass sets no handler for this attribute, so a later change does not
    // reach the record from here.
    mText.rightSideGap = getAttrDouble("right-side-gap");
    return nullptr;
}

CErrorList* CCaption::initChilds()
{
    if (CErrorList* error = CView::initChilds())
        return ZEK_PASS_ON(error);
    for (const char* direction : {"width", "height"}) {
        const CString size = getAttrString(direction);
        if (size == kCompact)
            continue;
        // A width of "120" is copied to "compact-width" as "120"; a "compact" direction is skipped
        // because updateTextSize writes that one.
        const CString name = CString("compact-") + direction;
        if (CErrorList* error = setAttribute(name, size, true))
            return ZEK_PASS_ON(error);
    }
    if (CViewColorTable* table = colorTable()) {
        // The slot numbers go into the record only when there is a table; without one both stay
        // -1.
        table->setSlotName(0, getAttrString("text-color"));
        mText.textColorSlot = 0;
        const CString& shadow = getAttrString("shadow-color");
        if (!shadow.isEmpty()) {
            table->setSlotName(1, shadow);
            mText.shadowColorSlot = 1;
        }
    }
    return nullptr;
}

CErrorList* CCaption::attrFontName(CVariant& value)
{
    const CString name = textOf(value);
    if (name.isEmpty())
        return ZEK_ERROR("@zekstr_CCaption_attrFontName_FontNameEmpty Attribute 'font-name' is empty");
    // An object of that name but of another class fails the cast and is reported like a missing
    // font.
    auto* font = dynamic_cast<CFontObject*>(findObject(name));
    if (!font)
        return ZEK_ERROR("@zekstr_CCaption_attrFontName_NoFont Font '%1' not found.", name);
    if (font == mText.fontObject)
        return nullptr;
    // The record takes the font before updateTextSize, which measures with whatever the record
    // holds.
    mText.fontObject = font;
    if (CErrorList* error = updateTextSize())
        return ZEK_PASS_ON(error);
    invalidateArea();
    return nullptr;
}

// The reference is to either alignmentH or alignmentV, so both handlers share the test for a real
// change. Alignment leaves the text size alone, so nothing is measured.
void CCaption::setAlignment(int32_t& alignment, int32_t code)
{
    if (code != alignment) {
        alignment = code;
        invalidateArea();
    }
}

CErrorList* CCaption::attrTextAlignment(CVariant& value)
{
    setAlignment(mText.alignmentH, alignmentOf(textOf(value), "right"));
    return nullptr;
}

CErrorList* CCaption::attrTextAlignmentV(CVariant& value)
{
    setAlignment(mText.alignmentV, alignmentOf(textOf(value), "bottom"));
    return nullptr;
}

CErrorList* CCaption::attrTextColor(CVariant& value)
{
    // Without a table the name is not kept here; initChilds reads the attribute itself when it
    // fills slot 0.
    if (CViewColorTable* table = colorTable())
        table->setSlotName(0, textOf(value));
    invalidateArea();
    return nullptr;
}

CErrorList* CCaption::attrTitle(CVariant& value)
{
    const CString title = textOf(value);
    // Setting the same title again stops here, so listeners get "title-changed" only for a
    // different text.
    if (title == mText.text)
        return nullptr;
    mText.text = title;
    if (CErrorList* error = updateTextSize())
        return ZEK_PASS_ON(error);
    invalidateArea();
    // Raised last, so a listener finds the new text and its measured size already in the record.
    if (CErrorList* error = runEventBridged(CString("title-changed"), false))
        return ZEK_PASS_ON(error);
    return nullptr;
}

void CCaption::measureText(double& width, double& height, bool round) const
{
    mText.measure(width, height, round);
}

CErrorList* CCaption::updateTextSize()
{
    mText.measure(mText.textWidth, mText.textHeight, false);
    // Layout units are device pixels over the scale; before the first layout there is
    // no scale and nothing measured.
    const double scale = mText.scale;
    // 90 pixels at scale 1.5 give 60 units; at scale 0 the result is 0 instead of a division by
    // zero.
    const auto toLayout = [scale](double pixels) { return scale > 0.0 ? pixels / scale : 0.0; };
    if (getAttrString("width") == kCompact) {
        if (CErrorList* error = setAttrChecked(CString("compact-width"), toLayout(mText.textWidth), true))
            return ZEK_PASS_ON(error);
    }
    if (getAttrString("height") == kCompact) {
        // Rounding comes before the division: 20.25 pixels become 21, which at scale 1.5 is 14
        // units.
        if (CErrorList* error = setAttrChecked(CString("compact-height"), toLayout(std::ceil(mText.textHeight)), true))
            return ZEK_PASS_ON(error);
    }
    return nullptr;
}

CErrorList* CCaption::updateCompactSize()
{
    return updateTextSize();
}

CErrorList* CCaption::onViewAreaUpdate(const CViewAreaRect& total, const CViewAreaRect& clip)
{
    if (CErrorList* error = CView::onViewAreaUpdate(total, clip))
        return ZEK_PASS_ON(error);
    CViewArea* viewArea = area();
    if (!viewArea)
        return nullptr;
    mText.rightBorder = viewArea->nodeValue(CViewArea::slotInnerBorderRight);
    mText.originX = total.x;
    mText.originY = total.y;
    mText.availableWidth = total.width;
    mText.availableHeight = total.height;
    const double scale = windowScale();
    // The new scale is stored first, because the queued pass comes back through updateCompactSize
    // and divides by it. A layout caused by the sizes written there finds the scale unchanged and
    // queues nothing more.
    if (scale != mText.scale) {
        mText.scale = scale;
        viewArea->graph().queueCompactSizeUpdate(viewArea);
    }
    return nullptr;
}

bool CCaption::prepareDraw()
{
    return mText.buildGlyphs();
}

CErrorList* CCaption::draw(CRenderJob* job)
{
    // A missing job or target draws nothing and still counts as success.
    if (job && job->target)
        mText.draw(*job->target, CLinearBitmap::CRect{job->x, job->y, job->width, job->height}, job->clip);
    return nullptr;
}

// ---- the caption text's owner ------------------------------------------------------------

const CColor* CCaption::slotColor(int32_t slot)
{
    return getColorSlotColor(slot);
}

const CColor* CCaption::paletteColor(const CString& name)
{
    const CViewColorTable* table = colorTable();
    if (!table)
        return nullptr;
    // The palette of the root colours goes before the table's own, which is used only when there
    // are no root colours.
    CDynamicPalette* palette = table->rootColors ? table->rootColors->palette : table->palette;
    return CViewColorTable::findPaletteColor(palette, name, 0.0);
}

const CLinearBitmap::CLayerDraw* CCaption::prepareImageLayer(const CImageLayer& layer, const CColor* colour)
{
    // Stays null if the base call sets no record. That call is qualified because this method's
    // name hides CView's overload.
    CLinearBitmap::CLayerDraw* record = nullptr;
    // The preparation only reads the glyph layer (its scaled copies have their own lock).
    CView::prepareImageLayer(record, const_cast<CImageLayer*>(&layer), colour, true, false, 1.0);
    return record;
}

} // namespace zek
