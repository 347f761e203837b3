/*
 * Turns a knob's value into frame numbers, a zero-mark offset and a pointer colour ramp. The frame
 * functions first reduce the value to a position from 0 to 1, or to a wrapped step for the teeth,
 * and then to a frame inside the given range. The mark goes from display values to an angle and
 * then to pixels. The ramp takes each shade through hue, saturation and value and back. Nothing is
 * kept between calls; results depend on the arguments alone.
 */
#include "UI/Controls/CKnobFrames.h"

#include "Core/Rounding.h"
#include "Other/CColor.h"
#include "UI/Colors/ColorMath.h"

#include <cmath>
#include <numbers>

namespace zek {

namespace {

// The knob's arc: value 0 at 225 degrees, value 1 at -45, 270 degrees in all.
constexpr double kKnobArcDegrees = 270.0;
// The pointer ramp: the shade where the value boost starts, and 1/49 per shade after it.
constexpr double kRampKneeShade = 193.0;
constexpr double kRampSlope = 0.0204081632653;
constexpr double kSaturationBoost = 0.65;
constexpr double kValueBoost = 0.35;

// Hue (0..1), saturation and value back to red, green, blue by the hue's sextant; a hue
// giving a negative sector leaves rgb as it is.
void knobHsvToRgb(double h, double s, double v, CColor::CTriple& rgb)
{
    const double scaled = h * 6.0;
    const double whole = std::floor(scaled);
    // Written as a negated test so that a NaN hue is turned away too.
    if (!(whole >= 0.0))
        return;
    // The remainder brings a hue of exactly 1.0, sector 6, back to sector 0.
    const int sector = int(std::fmod(whole, 6.0));
    const double f = scaled - whole;
    const double p = v * (1.0 - s);
    const double q = v * (1.0 - f * s);
    const double u = v * (1.0 - (1.0 - f) * s);
    switch (sector) {
    case 0: rgb = {v, u, p}; break;
    case 1: rgb = {q, v, p}; break;
    case 2: rgb = {p, v, u}; break;
    case 3: rgb = {p, q, v}; break;
    case 4: rgb = {u, p, v}; break;
    default: rgb = {v, p, q}; break;
    }
}

uint8_t shadeByte(double component)
{
    // Clamping matters here: boosted saturation can pass 1 and make a channel negative, and
    // boosted value can pass 1, either of which would not fit a byte.
    return uint8_t(roundToInt32(CKnobFrames::clamp01(component) * 255.0));
}

} // namespace

double CKnobFrames::clamp01(double t)
{
    if (!(t > 0.0))
        return 0.0;
    return t < 1.0 ? t : 1.0;
}

int32_t CKnobFrames::frameAt(const CKnobFrameRange& range, double t)
{
    if (range.isEmpty())
        return kNoFrame;
    return roundToInt32(double(range.first) + double(range.last - range.first) * t);
}

int32_t CKnobFrames::teethFrame(const CKnobFrameRange& pointer, const CKnobFrameRange& teeth, double v)
{
    if (teeth.isEmpty())
        return kNoFrame;
    const int64_t n = int64_t(teeth.last) - teeth.first + 1;
    const int64_t k = roundToInt64(double(int64_t(pointer.last) - pointer.first) * v);
    // The remainder takes the sign of k, so n is added before the second one. With k = -100 and n
    // = 8: -4, then 4, the fifth tooth frame.
    const int64_t phase = ((k % n) + n) % n;
    return int32_t(teeth.first + phase);
}

int32_t CKnobFrames::layeredDegrees(double v)
{
    return roundToInt32(v * kKnobArcDegrees);
}

int32_t CKnobFrames::layeredBaseFrame(const CKnobFrameRange& base, double v)
{
    // At v = 0.4 this is 108 + 45 = 153, so r = 3 and the frame lies a third of the way along. A
    // negative r is clamped to the first frame.
    const int32_t r = (layeredDegrees(v) + 45) % 10;
    return frameAt(base, clamp01(double(r) / 9.0));
}

int32_t CKnobFrames::layeredQuantisedFrame(const CKnobFrameRange& range, double v)
{
    return frameAt(range, clamp01(double(layeredDegrees(v)) / kKnobArcDegrees));
}

bool CKnobFrames::zeroMarkOffset(double d0, double d1, double outerRadius, int32_t& dx, int32_t& dy)
{
    dx = 0;
    dy = 0;
    const double span = d1 - d0;
    if (!std::isfinite(d0) || !std::isfinite(span) || span == 0.0)
        return false;
    // Display values -20 to 60 give z = 0.25 and 157.5 degrees; with radius 40 the offset is (-37,
    // -15).
    const double z = -d0 / span;
    if (z < 0.05 || z > 0.95 || (z > 0.45 && z < 0.55))
        return false;
    const double angle = zeroMarkDegrees(z) * std::numbers::pi / 180.0;
    dx = roundToInt32(std::cos(angle) * outerRadius);
    dy = -roundToInt32(std::sin(angle) * outerRadius);
    return true;
}

void CKnobFrames::buildPointerColor(CColor& colour, double r, double g, double b)
{
    uint8_t* shades = colour.beginRamp();
    colour.setOpacity(1.0);
    for (int i = 0; i < CColor::kShadeCount; ++i) {
        const double scale = double(i) / 255.0;
        CColor::CTriple rgb{r * scale, g * scale, b * scale};
        CColor::CTriple hsv;
        rgbToHsv(rgb, hsv);
        // Shade 200 gives t = 7 / 49, about 0.14: saturation is multiplied by about 1.56 and value
        // by 1.05.
        const double t = clamp01((double(i) - kRampKneeShade) * kRampSlope);
        const double s = hsv.y * (1.0 + kSaturationBoost * (1.0 - t));
        const double value = hsv.z * (1.0 + kValueBoost * t);
        knobHsvToRgb(hsv.x, s, value, rgb);
        uint8_t* shade = shades + i * CColor::kShadeBytes;
        shade[0] = shadeByte(rgb.x);
        shade[1] = shadeByte(rgb.y);
        shade[2] = shadeByte(rgb.z);
        shade[3] = 255;
    }
}

} // namespace zek
