/*
 * Paints a three-stop vertical gradient row by row into a render job's target. init copies the
 * attributes into members, which draw then only reads. Each clip row becomes a relative position,
 * and that gives either one colour stored across the row or one gain applied to the pixels already
 * there, so the second mode depends on what was painted before.
 */
#include "UI/Controls/CGradientBase.h"

#include "Core/Rounding.h"
#include "UI/Views/CRenderJob.h"

#include <algorithm>
#include <cmath>

namespace zek {

namespace {

constexpr double kNearZero = 2.2204461e-16;
constexpr double kUnitGain = 65536.0;

uint8_t channelAt(uint8_t first, uint8_t second, double u)
{
    // The clamp covers rows outside the view's rectangle, where u leaves 0..1 and the blend
    // overshoots the two colours.
    return uint8_t(std::clamp(roundToInt32(double(first) * (1.0 - u) + double(second) * u), 0, 255));
}

} // namespace

CObject* CGradientBase::create()
{
    return new CGradientBase();
}

CGradientBase::CRgb CGradientBase::rgbOf(int32_t value)
{
    const uint32_t v = uint32_t(value);
    return CRgb{uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
}

CErrorList* CGradientBase::init()
{
    if (CErrorList* error = CView::init())
        return ZEK_PASS_ON(error);
    mIsRgbMode = getAttrBool("is-rgb-mode");
    mMultTop = getAttrDouble("mult-top");
    mMultCenter = getAttrDouble("mult-center");
    mMultBottom = getAttrDouble("mult-bottom");
    mColorTop = rgbOf(getAttrInt("color-top"));
    mColorCenter = rgbOf(getAttrInt("color-center"));
    mColorBottom = rgbOf(getAttrInt("color-bottom"));
    return nullptr;
}

double CGradientBase::rowPosition(int32_t windowY) const
{
    return (double(windowY) - totalRect().y) * (1.0 / totalRect().height);
}

double CGradientBase::interpolate(double top, double centre, double bottom, double t)
{
    if (t < 0.5)
        return top * (1.0 - 2.0 * t) + centre * (2.0 * t);
    const double u = 2.0 * t - 1.0;
    return centre * (1.0 - u) + bottom * u;
}

int32_t CGradientBase::multiplierFactor(double multiplier, double opacity)
{
    // A multiplier of 0.5 at opacity 0.5 gives -0.25 * 65536 + 65536 = 49152, a gain of 0.75, so a
    // byte of 200 becomes 150.
    const double factor = std::trunc((multiplier - 1.0) * opacity * kUnitGain + kUnitGain);
    // Converting a double outside the int32 range is undefined, so the clamp has to come before
    // the cast.
    return int32_t(std::clamp(factor, -2147483648.0, 2147483647.0));
}

CErrorList* CGradientBase::draw(CRenderJob* job)
{
    const double op = effectiveDrawOpacity();
    if (!job || !job->target || std::fabs(op) <= std::fabs(op) * kNearZero)
        return nullptr;
    const CLinearBitmap::CRect& clip = job->clip;
    // rowPosition divides by the height; the negated test turns away NaN as well as zero and
    // negative heights.
    if (clip.width < 1 || clip.height < 1 || !(totalRect().height > 0.0))
        return nullptr;
    for (int32_t y = clip.y; y < clip.y + clip.height; ++y) {
        // Clip rows count within the target, and job->y shifts them to window rows.
        const double t = rowPosition(y + job->y);
        uint8_t* p = job->target->pixelAt(clip.x, y);
        if (mIsRgbMode) {
            const bool upper = t < 0.5;
            const double u = upper ? 2.0 * t : 2.0 * t - 1.0;
            const CRgb& a = upper ? mColorTop : mColorCenter;
            const CRgb& b = upper ? mColorCenter : mColorBottom;
            const uint8_t rgba[4] = {channelAt(a.r, b.r, u), channelAt(a.g, b.g, u), channelAt(a.b, b.b, u), 255};
            for (int32_t x = 0; x < clip.width; ++x)
                std::copy(rgba, rgba + 4, p + 4 * x);
            continue;
        }
        const int64_t factor = multiplierFactor(interpolate(mMultTop, mMultCenter, mMultBottom, t), op);
        for (int32_t x = 0; x < clip.width; ++x)
            for (int32_t c = 0; c < 3; ++c) {
                // The product needs 64 bits, since 255 times the largest gain does not fit in 32.
                // Only three bytes are scaled, so alpha keeps its value.
                uint8_t& byte = p[4 * x + c];
                // A negative gain keeps the product's low byte (an arithmetic shift).
                byte = uint8_t(std::min<int64_t>(255, (int64_t(byte) * factor) >> 16));
            }
    }
    return nullptr;
}

} // namespace zek
