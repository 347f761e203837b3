#pragma once
// CColorFill ("ui:color-fill"): fills its rectangle with one colour at the view's draw
// opacity. The colour editor sets fillColor from code and invalidates the view; a colour
// named by the view attribute "color" takes precedence. A colour never set has no shade
// table and fills white.
//
// Threads: the UI thread; draw on render threads, several at once, reading only.

#include "Other/CColor.h"
#include "UI/Views/CView.h"

namespace zek {

class CColorFill : public CView
{
public:
    CColorFill();
    ~CColorFill() override;

    [[nodiscard]] CErrorList* draw(CRenderJob* job) override;

    // The colour drawn unless "color" names one; opacity 1.0 and no shades at first.
    CColor& fillColor() { return mFillColor; }

    static CObject* create();

private:
    CColor mFillColor;
};

} // namespace zek
