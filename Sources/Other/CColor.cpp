#include "Other/CColor.h"

#include "Core/ByteOrder.h"
#include "Core/CErrorList.h"
#include "Core/CInputStream.h"
#include "Core/COutputStream.h"
#include "Core/CString.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace zek {

namespace {

constexpr size_t kTableBytes = size_t(CColor::kShadeCount) * CColor::kShadeBytes;

// Beyond a CIELAB lightness of +-1000 every tone converts to white (black): a shade's
// lightness is held there, so that a huge brightness still converts in finite numbers
// (its cube overflows and the channels become NaN otherwise).
constexpr double kShadeLightnessLimit = 1000.0;

// Rounds a value that is 0 or more to the nearest integer, halves up.
int32_t roundHalfUp(double value)
{
    return int32_t(std::floor(value + 0.5));
}

// A channel of 0..255 from a value of nominally 0..255: divided by 255, clamped to 0..1,
// scaled back and rounded. A NaN (a lightness beyond what the conversion can carry) gives
// 0: clamping leaves it a NaN, which no integer conversion may take.
uint8_t channelByte(double value)
{
    if (std::isnan(value))
        return 0;
    const double unit = std::clamp(value / 255.0, 0.0, 1.0);
    return uint8_t(roundHalfUp(unit * 255.0));
}

double linearFromSrgb(double channel)
{
    const double v = channel / 255.0;
    return v > 0.04045 ? std::pow((v + 0.055) / 1.055, 2.4) : v / 12.92;
}

double srgbFromLinear(double linear)
{
    const double v = linear > 0.0031308 ? 1.055 * std::pow(linear, 1.0 / 2.4) - 0.055 : 12.92 * linear;
    return v * 255.0;
}

double labF(double t)
{
    return t > 0.008856 ? std::cbrt(t) : 7.787 * t + 16.0 / 116.0;
}

double labFInverse(double f)
{
    const double cube = f * f * f;
    return cube > 0.008856 ? cube : (f - 16.0 / 116.0) / 7.787;
}

} // namespace

CColor::~CColor()
{
    if (mShades)
        CZekMemAllocator::free(mShades);
}

uint8_t* CColor::beginRamp()
{
    ++mChangeCount;
    if (!mShades)
        mShades = static_cast<uint8_t*>(CZekMemAllocator::alloc(kTableBytes));
    return mShades;
}

void CColor::setFromRgb(int32_t r, int32_t g, int32_t b, double contrast, double opacity, double lightnessOffset)
{
    uint8_t* shades = beginRamp();
    mOpacity = opacity;

    const double base = 2.0 - 2.0 * contrast;
    const double exponent = base * base;
    CTriple lab;
    rgbToLab(lab, r, g, b);
    const double lightness = lab.x + lightnessOffset;

    for (int i = 0; i < kShadeCount; ++i) {
        // Shades 0 to 8 repeat shade 8: the darkest shades would all clamp to black.
        const int k = std::max(i, 8);
        const double scale = std::pow(k / 255.0, exponent);
        CTriple rgb;
        labToRgb(rgb, std::clamp(scale * lightness, -kShadeLightnessLimit, kShadeLightnessLimit), lab.y, lab.z);
        uint8_t* shade = shades + i * kShadeBytes;
        shade[0] = channelByte(rgb.x);
        shade[1] = channelByte(rgb.y);
        shade[2] = channelByte(rgb.z);
        shade[3] = 255;
    }
}

void CColor::setLinearRamp(int32_t r, int32_t g, int32_t b)
{
    uint8_t* shades = beginRamp();
    mOpacity = 1.0;
    const int32_t channels[3] = {r, g, b};
    for (int i = 0; i < kShadeCount; ++i) {
        uint8_t* shade = shades + i * kShadeBytes;
        for (int c = 0; c < 3; ++c) {
            // i * channel / 255 is never exactly a half (255 is odd), so integer
            // rounding of the exact quotient is the rounding asked for.
            const int32_t product = i * channels[c];
            const int32_t rounded = product >= 0 ? (2 * product + 255) / 510 : -((-2 * product + 255) / 510);
            shade[c] = uint8_t(rounded);
        }
        shade[3] = 255;
    }
}

void CColor::hueToRgb(CTriple& rgb, double hue)
{
    const double clamped = std::isnan(hue) ? 0.0 : std::clamp(hue, 0.0, 1.0);
    const double h = clamped * 6.0;
    const double whole = std::floor(h);
    const int sector = int(whole) % 6;
    const double f = h - whole;
    const double falling = std::fabs(1.0 - f);
    switch (sector) {
    case 0: rgb = {1.0, f, 0.0}; break;
    case 1: rgb = {falling, 1.0, 0.0}; break;
    case 2: rgb = {0.0, 1.0, f}; break;
    case 3: rgb = {0.0, falling, 1.0}; break;
    case 4: rgb = {f, 0.0, 1.0}; break;
    default: rgb = {1.0, 0.0, falling}; break;
    }
}

void CColor::rgbToLab(CTriple& lab, double r, double g, double b)
{
    const double lr = linearFromSrgb(r);
    const double lg = linearFromSrgb(g);
    const double lb = linearFromSrgb(b);
    const double x = 41.24 * lr + 35.76 * lg + 18.05 * lb;
    const double y = 21.26 * lr + 71.52 * lg + 7.22 * lb;
    const double z = 1.93 * lr + 11.92 * lg + 95.05 * lb;
    const double fx = labF(x / 95.047);
    const double fy = labF(y / 100.0);
    const double fz = labF(z / 108.883);
    lab = {116.0 * fy - 16.0, 500.0 * (fx - fy), 200.0 * (fy - fz)};
}

void CColor::labToRgb(CTriple& rgb, double lightness, double a, double b)
{
    const double fy = (lightness + 16.0) / 116.0;
    const double fx = fy + a / 500.0;
    const double fz = fy - b / 200.0;
    const double x = 0.95047 * labFInverse(fx);
    const double y = labFInverse(fy);
    const double z = 1.08883 * labFInverse(fz);
    const double lr = 3.2406 * x - 1.5372 * y - 0.4986 * z;
    const double lg = -0.9689 * x + 1.8758 * y + 0.0415 * z;
    const double lb = 0.0557 * x - 0.2040 * y + 1.0570 * z;
    rgb = {srgbFromLinear(lr), srgbFromLinear(lg), srgbFromLinear(lb)};
}

CErrorList* CColor::read(CInputStream& stream)
{
    uint8_t record[kRecordBytes];
    if (CErrorList* error = stream.read(record, kRecordBytes))
        return ZEK_PASS_ON(error);
    const double opacity = readF64LE(record);
    // NaN fails both comparisons and is refused with the rest.
    if (!(opacity >= 0.0 && opacity <= 1.0)) {
        CString text;
        text.setFromUTF8(std::to_string(opacity).c_str());
        return ZEK_ERROR("@zekstr_CColor_read_BadOpacity Colour opacity %1 is outside 0 to 1.", text);
    }
    mOpacity = opacity;
    if (!mShades)
        mShades = static_cast<uint8_t*>(CZekMemAllocator::alloc(kTableBytes));
    const uint8_t* planes = record + 8;
    for (int i = 0; i < kShadeCount; ++i) {
        uint8_t* shade = mShades + i * kShadeBytes;
        shade[0] = planes[i];
        shade[1] = planes[kShadeCount + i];
        shade[2] = planes[2 * kShadeCount + i];
        shade[3] = 255;
    }
    return nullptr;
}

CErrorList* CColor::write(COutputStream& stream) const
{
    if (!mShades)
        return ZEK_ERROR("@zekstr_CColor_write_NoShades Colour has no shades to write.");
    uint8_t record[kRecordBytes];
    putF64LE(record, mOpacity);
    uint8_t* planes = record + 8;
    for (int i = 0; i < kShadeCount; ++i) {
        const uint8_t* shade = mShades + i * kShadeBytes;
        planes[i] = shade[0];
        planes[kShadeCount + i] = shade[1];
        planes[2 * kShadeCount + i] = shade[2];
    }
    if (CErrorList* error = stream.write(record, kRecordBytes))
        return ZEK_PASS_ON(error);
    return nullptr;
}

} // namespace zek
