/*
 * Converts colours between tone texts, packed tones, red-green-blue and hue-saturation-value, and
 * mixes the colours of the picker square. The functions share no state and need no order of calls.
 * The hue's branch is picked with equalWithinColorEps, so its tolerance decides which channel
 * counts as the maximum.
 */
#include "UI/Colors/ColorMath.h"

#include "Core/Rounding.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace zek {

namespace {

double clampPickerUnit(double x)
{
    return x < 0.0 ? 0.0 : (x > 1.0 ? 1.0 : x);
}

} // namespace

bool equalWithinColorEps(double a, double b)
{
    return std::fabs(a - b) <= (std::fabs(a) + std::fabs(b)) * kColorEps;
}

// The read's fallback of -1 becomes 0xFFFFFFFF in the cast, which is kNoTone.
uint32_t parseTone(const CString& text)
{
    // "$" is the integer reader's hexadecimal mark: any sign, prefix or blank in the text
    // then fails the read.
    return uint32_t((CString("$") + text).toInt(-1));
}

CString toneToHex(uint32_t tone)
{
    if (tone == kNoTone)
        return CString();
    char text[8];
    std::snprintf(text, sizeof text, "%02x%02x%02x", unsigned(toneRed(tone)), unsigned(toneGreen(tone)),
                  unsigned(toneBlue(tone)));
    return CString(text);
}

void rgbToHsv(const CColor::CTriple& rgb, CColor::CTriple& hsv)
{
    const double max = std::max({rgb.x, rgb.y, rgb.z});
    const double min = std::min({rgb.x, rgb.y, rgb.z});
    const double d = max - min;
    hsv.z = max;
    // Holds when d is 0, so grey leaves before the divisions by d and, for black, by max.
    if (kColorEps * std::fabs(d) >= std::fabs(d)) {
        hsv.x = 0.0;
        hsv.y = 0.0;
        return;
    }
    hsv.y = d / max;
    const double dr = ((max - rgb.x) / 6.0 + d / 2.0) / d;
    const double dg = ((max - rgb.y) / 6.0 + d / 2.0) / d;
    const double db = ((max - rgb.z) / 6.0 + d / 2.0) / d;
    // For e67933, db is 0.667 and dg 0.602, which gives a hue of about 0.065.
    if (equalWithinColorEps(rgb.x, max))
        hsv.x = db - dg;
    else if (equalWithinColorEps(rgb.y, max))
        hsv.x = 1.0 / 3.0 + dr - db;
    else if (equalWithinColorEps(rgb.z, max))
        hsv.x = 2.0 / 3.0 + dg - dr;
    // A red with more blue than green comes out negative and wraps round the wheel.
    if (hsv.x < 0.0)
        hsv.x += 1.0;
    if (hsv.x > 1.0)
        hsv.x -= 1.0;
}

uint32_t pickerColorTone(const CColor::CTriple& pure, double saturation, double value)
{
    const double pureChannels[3] = {pure.x, pure.y, pure.z};
    uint32_t tone = 0;
    for (double c : pureChannels) {
        // Pure red at saturation 0.2 and value 1 has green and blue mixed to 0.8, or 204, giving
        // 0xFFCCCC.
        const double mixed = clampPickerUnit((1.0 - c) * (1.0 - saturation) + c);
        tone = tone << 8 | uint32_t(std::clamp(roundToInt32(mixed * value * 255.0), 0, 255));
    }
    return tone;
}

} // namespace zek
