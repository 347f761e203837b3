#pragma once
// CCaption ("ui:caption"): one line of text in one of the editor's bitmap fonts, laid
// out, measured and blitted by the caption text record it owns (UI/Text/CCaptionText.h).
// The text colour is the view's colour slot 0 ("text-color"), the outline and shadow
// colour slot 1 ("shadow-color", read once; empty: no outline, no shadow), so both follow
// the view's colour states. A "compact" width or height makes the caption write its
// measured text size into "compact-width" / "compact-height" in layout units (the width
// exact, the height rounded up to a whole pixel first); a fixed size is copied there
// once by initChilds.
//
// A new font or title re-measures and redraws; a new title also raises "title-changed"
// (frames listen to it); alignment and text colour only redraw; a change of the window's
// scale re-measures through the layout's compact-size pass.
//
// Errors: "@zekstr_CCaption_attrFontName_FontNameEmpty Attribute 'font-name' is empty"
// and "@zekstr_CCaption_attrFontName_NoFont Font '%1' not found." (the old font stays);
// every other error is a callee's, framed with this header.
//
// Threads: the UI thread; prepareDraw and draw inside the window's paint pass (draw on
// render threads, reading only the glyph list).

#include "UI/Text/CCaptionText.h"
#include "UI/Views/CView.h"

namespace zek {

class CCaption : public CView, public CCaptionTextOwner
{
public:
    CCaption();
    ~CCaption() override;

    // CView::init; the owner and "right-side-gap".
    [[nodiscard]] CErrorList* init() override;
    // CView::initChilds; fixed sizes as compact sizes; the colour slots.
    [[nodiscard]] CErrorList* initChilds() override;
    // CView's handling; the content rectangle, right inset and, on a new scale, a
    // compact-size update queued with the layout.
    [[nodiscard]] CErrorList* onViewAreaUpdate(const CViewAreaRect& total, const CViewAreaRect& clip) override;
    [[nodiscard]] CErrorList* draw(CRenderJob* job) override;
    // Builds the glyph list; false without a font.
    bool prepareDraw() override;

    // ---- own slots --------------------------------------------------------------------
    [[nodiscard]] virtual CErrorList* attrFontName(CVariant& value);
    [[nodiscard]] virtual CErrorList* attrTextAlignment(CVariant& value);
    [[nodiscard]] virtual CErrorList* attrTextAlignmentV(CVariant& value);
    [[nodiscard]] virtual CErrorList* attrTextColor(CVariant& value);
    [[nodiscard]] virtual CErrorList* attrTitle(CVariant& value);
    // Measures the text and writes the compact sizes of the "compact" directions.
    [[nodiscard]] virtual CErrorList* updateTextSize();

    // The layout asks for the compact size: updateTextSize.
    CErrorList* updateCompactSize() override;

    // The text's size in device pixels; every advance but the last floored, the last
    // rounded to a whole pixel or, with round, to thousandths.
    void measureText(double& width, double& height, bool round) const;

    const CCaptionText& textRecord() const { return mText; }

    // ---- the caption text's owner --------------------------------------------------------
    const CColor* slotColor(int32_t slot) override;
    const CColor* paletteColor(const CString& name) override;
    const CLinearBitmap::CLayerDraw* prepareImageLayer(const CImageLayer& layer, const CColor* colour) override;

    static CObject* create();
    static void registerClass(CClassInfo* classInfo);

protected:
    ZEK_VIEW_TABLE_FORWARDERS(CCaption)

private:
    // Stores a changed alignment code and redraws.
    void setAlignment(int32_t& alignment, int32_t code);

    CCaptionText mText;
};

} // namespace zek
