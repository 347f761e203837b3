#pragma once
// CSpotlightBase ("ui:spotlight-base"): an overlay that lights the pixels under it with a
// soft round glow. Each pixel's bytes 0 to 2 move towards the light's colour by a weight
// of about brightness x opacity x e^-(1.5 r / radius)^2 at distance r from the centre
// (32768 is the full colour); byte 3 is left alone. It takes no input of its own and
// registers no markup names beyond the view's.
//
// Attributes: "brightness", "color" (a name of the dynamic palette) and
// "use-window-size-center" are read once by init; "center-x", "center-y", "offset-x",
// "offset-y" and "radius" again after every layout result, at the next paint. Each of
// those five is layout units (times the window's layout scale) or a percentage ("30%"):
// of the root view's size (centre, with "use-window-size-center") or this view's size
// (centre), of this view's position in the window (offsets), of the larger of this
// view's width and height (radius). A text that is no number counts as 0.
//
// Without a colour (no palette), or with a radius that is not above 0, nothing is drawn.
//
// Threads: init and onViewAreaUpdate on the UI thread; prepareDraw on the paint thread
// before the draw jobs (geometry and the weight table are rebuilt there); draw on
// several render threads at once, reading only.

#include "UI/Views/CView.h"

#include <cstdint>

namespace zek {

class CColor;

class CSpotlightBase : public CView
{
public:
    // Entries of the weight table: 100 steps of the squared distance and the tail.
    static constexpr int32_t kFalloffSize = 101;

    CSpotlightBase();

    [[nodiscard]] CErrorList* init() override;
    // CView's handling, then the geometry is recomputed before the next drawing.
    [[nodiscard]] CErrorList* onViewAreaUpdate(const CViewAreaRect& total, const CViewAreaRect& clip) override;
    [[nodiscard]] CErrorList* draw(CRenderJob* job) override;
    // Geometry when dirty, the weight table when the intensity changed; false (nothing
    // drawn) without a colour or without a positive radius.
    bool prepareDraw() override;

    // Centre and radius from the attributes as they are now (pixels).
    void updateGeometry();

    // ---- state read by tests ---------------------------------------------------------
    double centerX() const { return mCenterX; }
    double centerY() const { return mCenterY; }
    double radius() const { return mRadius; }
    double falloff(int32_t index) const { return mFalloff[index]; }
    double lastIntensity() const { return mLastIntensity; }
    const CColor* color() const { return mColor; }

    static CObject* create();

private:
    // A length attribute in pixels: its percentage of percentBase, or units x scale.
    double lengthAttr(const char* name, double percentBase, double scale);
    void buildFalloff(double intensity);

    double mFalloff[kFalloffSize] = {};
    double mBrightness = 0.0;
    double mCenterX = 0.5;
    double mCenterY = 0.5;
    CColor* mColor = nullptr; // the palette's; not owned
    bool mIsGeometryDirty = true;
    double mRadius = 0.0;
    bool mUseWindowSizeCenter = false;
    double mLastIntensity = -1.0;
};

} // namespace zek
