/*
 * Blends a radial glow into the render target, taking the falloff from a table instead of
 * computing it for each pixel. init reads the fixed attributes and looks up the palette colour,
 * and a layout update merely marks the geometry dirty. prepareDraw then refreshes the centre,
 * radius and table, which draw uses without changing them. It has to run before draw, since draw
 * neither recomputes the geometry nor checks that the table matches the current intensity.
 */
#include "UI/Controls/CSpotlight.h"

#include "Other/CColor.h"
#include "UI/Colors/CDynamicPalette.h"
#include "UI/Layout/CViewArea.h"
#include "UI/Views/CRenderJob.h"
#include "UI/Views/CViewColorTable.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace zek {

namespace {

// The rational approximation of e^-t used for the weight table (t = 0.07 i).
constexpr double kFalloffA = 11.768513091756;
constexpr double kFalloffB = 0.7445819484211781;
constexpr double kFalloffC = 5.82967906616499;
constexpr double kFalloffStep = 0.07;
constexpr double kFalloffTail = 0.0017196962734455372;
// Full weight: the colour replaces the pixel.
constexpr double kFullWeight = 32768.0;
// Squared distance scale: (1.5 / radius)^2 x 100 / 7 puts the radius at step 32.14.
constexpr double kDistanceSteps = 14.285714285714285;

} // namespace

CSpotlightBase::CSpotlightBase() = default;

CObject* CSpotlightBase::create()
{
    return new CSpotlightBase();
}

CErrorList* CSpotlightBase::init()
{
    if (CErrorList* error = CView::init())
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    mCenterX = 0.5;
    mCenterY = 0.5;
    mIsGeometryDirty = true;
    mRadius = 0.0;
    // A start of -1 differs from an intensity of 0 or more, so the first prepareDraw that passes
    // its checks builds the table.
    mLastIntensity = -1.0;
    mBrightness = getAttrDouble("brightness");
    CDynamicPalette* palette = rootView() && rootView()->colorTable() ? rootView()->colorTable()->palette : nullptr;
    mColor = palette ? palette->findColor(getAttrString("color"), 0.0) : nullptr;
    mUseWindowSizeCenter = getAttrBool("use-window-size-center");
    return nullptr;
}

CErrorList* CSpotlightBase::onViewAreaUpdate(const CViewAreaRect& total, const CViewAreaRect& clip)
{
    if (CErrorList* error = CView::onViewAreaUpdate(total, clip))
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    mIsGeometryDirty = true;
    return nullptr;
}

// With percentBase 200 and scale 2, "30%" gives 30 x 200 / 100 = 60 and "30" gives 30 x 2 = 60.
double CSpotlightBase::lengthAttr(const char* name, double percentBase, double scale)
{
    const CString& text = getAttrString(name);
    const bool isPercent = text.matchWildcard("*%");
    bool ok = false;
    const double number = (isPercent ? text.mid(0, text.length() - 1) : text).toDouble(&ok);
    if (!ok)
        return 0.0;
    return isPercent ? number * percentBase / 100.0 : number * scale;
}

void CSpotlightBase::updateGeometry()
{
    CView* root = rootView();
    const double scale = root && root->area() ? root->area()->layoutScale() : 1.0;
    const CViewAreaRect& own = totalRect();
    const CViewAreaRect& centerBase = mUseWindowSizeCenter && root ? root->totalRect() : own;
    // The centre is relative to this view's origin, which draw adds back. An offset of "-100%"
    // cancels that origin: with own.x 40 and a centre of 400 the sum is 360, and draw arrives at
    // 400 again.
    mCenterX = lengthAttr("center-x", centerBase.width, scale) + lengthAttr("offset-x", own.x, scale);
    mCenterY = lengthAttr("center-y", centerBase.height, scale) + lengthAttr("offset-y", own.y, scale);
    mRadius = lengthAttr("radius", std::max(own.width, own.height), scale);
}

// At i = 0 the fraction is kFalloffA / kFalloffA = 1, so the centre gets the full intensity. The
// last entry is set apart because draw also uses it for distances past the table.
void CSpotlightBase::buildFalloff(double intensity)
{
    for (int32_t i = 0; i < kFalloffSize - 1; ++i) {
        const double t = kFalloffStep * i;
        mFalloff[i] = intensity * (kFalloffA - t) / (kFalloffA + kFalloffB * i + (t * t + kFalloffC) * t * t);
    }
    mFalloff[kFalloffSize - 1] = intensity * kFalloffTail;
}

bool CSpotlightBase::prepareDraw()
{
    if (mIsGeometryDirty) {
        mIsGeometryDirty = false;
        updateGeometry();
    }
    // The negated comparison rejects NaN along with zero and negative radii; draw divides by the
    // radius.
    if (!mColor || !(mRadius > 0.0) || !std::isfinite(mRadius))
        return false;
    const double intensity = mColor->opacity() * kFullWeight * mBrightness;
    // The tolerance is relative to the two intensities. When both are 0 the test is 0 > 0, and the
    // table is kept.
    if (std::fabs(intensity - mLastIntensity) > (std::fabs(intensity) + std::fabs(mLastIntensity)) * DBL_EPSILON) {
        mLastIntensity = intensity;
        buildFalloff(intensity);
    }
    return true;
}

CErrorList* CSpotlightBase::draw(CRenderJob* job)
{
    if (!mColor || !(mRadius > 0.0) || !std::isfinite(mRadius) || !job->target)
        return nullptr;
    CLinearBitmap::CRect area;
    if (!clipDrawLayer(1, *job, area))
        return nullptr;
    // Never past the target, whatever the clip says.
    const int32_t left = std::max(area.x, 0);
    const int32_t top = std::max(area.y, 0);
    const int32_t right = std::min(area.x + area.width, int32_t(job->target->width()));
    const int32_t bottom = std::min(area.y + area.height, int32_t(job->target->height()));
    if (right <= left || bottom <= top)
        return nullptr;
    area = {left, top, right - left, bottom - top};

    int32_t light[3] = {255, 255, 255};
    if (const uint8_t* shades = mColor->shades())
        for (int32_t c = 0; c < 3; ++c)
            light[c] = shades[255 * 4 + c];

    // For radius 100, k is 0.000225 x 14.2857 = 0.003214, so a pixel 100 away lands at d = 32.14
    // and the table ends about 176 away.
    const double k = (1.5 / mRadius) * (1.5 / mRadius) * kDistanceSteps;
    const double lightX = totalRect().x + mCenterX;
    const double lightY = totalRect().y + mCenterY;
    for (int32_t y = area.y; y < area.y + area.height; ++y) {
        const double dy = job->y + y - lightY;
        uint8_t* pixel = job->target->pixelAt(area.x, y);
        for (int32_t x = area.x; x < area.x + area.width; ++x, pixel += 4) {
            const double dx = job->x + x - lightX;
            const double d = (dx * dx + dy * dy) * k;
            double weight = mFalloff[kFalloffSize - 1];
            // A d below 100 keeps i at 99 or less, so i + 1 stays inside the table.
            if (d < double(kFalloffSize - 1)) {
                const int32_t i = int32_t(d);
                weight = mFalloff[i] + (mFalloff[i + 1] - mFalloff[i]) * (d - i);
            }
            // A brightness far outside the usual range must not overflow the blend.
            if (!(std::fabs(weight) < 2147483647.0))
                continue;
            const int64_t w = int64_t(weight);
            for (int32_t c = 0; c < 3; ++c) {
                const int64_t b = pixel[c];
                // Fixed point with 15 fraction bits: b = 100, light 200 and w = 16384 give 100 +
                // (100 x 16384 >> 15) = 150.
                pixel[c] = uint8_t(b + (((light[c] - b) * w) >> 15));
            }
        }
    }
    return nullptr;
}

} // namespace zek
