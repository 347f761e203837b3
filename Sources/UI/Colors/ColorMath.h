#pragma once
// The colour arithmetic of the colour schemes and the colour editor: tone texts (six
// lower-case hexadecimal digits, red first), red-green-blue against hue-saturation-value,
// and the colour of a point of the picker's saturation/value square.
//
// Components are doubles from 0 to 1 unless said otherwise; channels are 0..255. A tone
// is 0x00RRGGBB; kNoTone (0xFFFFFFFF) means none and acts as white wherever channels are
// taken from it.
//
// Any thread; no allocation beyond the texts returned.

#include "Core/CString.h"
#include "Other/CColor.h"

#include <cstdint>

namespace zek {

constexpr uint32_t kNoTone = 0xFFFFFFFFu;

// The relative tolerance of the colour settings and maths: the double nearest to this
// decimal, just above the machine epsilon.
constexpr double kColorEps = 2.2204461e-16;
// Two numbers count as equal when |a - b| <= (|a| + |b|) * kColorEps.
bool equalWithinColorEps(double a, double b);

// Red, green and blue of a tone (bits 16-23, 8-15, 0-7).
constexpr int32_t toneRed(uint32_t tone) { return int32_t((tone >> 16) & 0xFF); }
constexpr int32_t toneGreen(uint32_t tone) { return int32_t((tone >> 8) & 0xFF); }
constexpr int32_t toneBlue(uint32_t tone) { return int32_t(tone & 0xFF); }

// A tone text read as hexadecimal digits only (either case), accumulated in 32 bits:
// "e67933" is 0xE67933, "ff" is blue 255. The empty text, or one with any other
// character (a "#" or "0x" prefix, a sign, a blank), gives kNoTone, as do eight digits f.
uint32_t parseTone(const CString& text);
// "%02x%02x%02x" of the tone's red, green and blue; the empty text for kNoTone.
CString toneToHex(uint32_t tone);

// Hue, saturation and value of a colour. The hue is a fraction of the colour wheel (red
// 0, green 1/3, blue 2/3); grey gives hue 0 and saturation 0. The caller zeroes hsv: when
// no component equals the maximum (only with components that are not numbers) the hue
// keeps what hsv held.
void rgbToHsv(const CColor::CTriple& rgb, CColor::CTriple& hsv);

// The tone of a point of the picker: pure is the hue's pure colour (CColor::hueToRgb),
// each channel mixed towards white by 1 - saturation, scaled by value and rounded.
uint32_t pickerColorTone(const CColor::CTriple& pure, double saturation, double value);

} // namespace zek
