#pragma once
// CGradientBase ("ui:gradient-base"): a vertical gradient of three stops (top, centre,
// bottom) over the view's rectangle, one value per row. In RGB mode ("is-rgb-mode") each
// row is stored as an opaque colour interpolated between "color-top", "color-center"
// and "color-bottom" (0xRRGGBB); otherwise each row multiplies the red, green and blue
// already painted by a factor interpolated between "mult-top", "mult-center" and
// "mult-bottom", moved towards 1 by the view's effective draw opacity (16.16 fixed
// point, saturating at 255). The seven attributes are read once by init.
//
// Threads: init on the UI thread; draw on render threads, several at once, each writing
// only inside its job's clip.

#include "UI/Views/CView.h"

#include <cstdint>

namespace zek {

class CGradientBase : public CView
{
public:
    struct CRgb
    {
        uint8_t r = 0;
        uint8_t g = 0;
        uint8_t b = 0;
    };

    // CView::init, then the seven attributes.
    [[nodiscard]] CErrorList* init() override;
    [[nodiscard]] CErrorList* draw(CRenderJob* job) override;

    // The row's relative position t (0 at the top edge) for a window row.
    double rowPosition(int32_t windowY) const;
    // The stops interpolated at t: below 0.5 top to centre, from 0.5 centre to bottom.
    static double interpolate(double top, double centre, double bottom, double t);
    // The fixed-point gain of a multiplier at a draw opacity: (m - 1) * op * 65536 + 65536,
    // truncated toward zero.
    static int32_t multiplierFactor(double multiplier, double opacity);
    // A colour integer's low 24 bits as R, G, B.
    static CRgb rgbOf(int32_t value);

    CRgb colorTop() const { return mColorTop; }
    CRgb colorCenter() const { return mColorCenter; }
    CRgb colorBottom() const { return mColorBottom; }
    bool isRgbMode() const { return mIsRgbMode; }

    static CObject* create();

private:
    CRgb mColorTop;
    CRgb mColorCenter;
    CRgb mColorBottom;
    bool mIsRgbMode = false;
    double mMultTop = 0.0;
    double mMultCenter = 0.0;
    double mMultBottom = 0.0;
};

} // namespace zek
