// Colour maths: tone texts, red-green-blue to hue-saturation-value, and the colour of a
// point of the picker, against values worked out by hand.

#include "Other/CColor.h"
#include "UI/Colors/ColorMath.h"
#include "support/TestText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace zek::test {
namespace {

// Checks the conversions between tone texts, packed tones and colour triples against fixed tables.
// Each test walks its own local table and names the row through SCOPED_TRACE, so a failure points
// at one case and no state passes between tests. The picker test chains hueToRgb, pickerColorTone
// and toneToHex, so a failure there can come from any of the three, while a fault in toneToHex
// also shows in the test for writing tones.
TEST(ColorMath, ToneTextsReadAsHexadecimalDigitsOnly)
{
    struct Case
    {
        const char* name;
        const char* text;
        uint32_t tone;
    };
    // One stray character rejects the whole text: "ff80g0" gives kNoTone, not the 0xFF80 read
    // before the g. Nine digits lose the top one, so 0x123456789 becomes 0x23456789.
    const Case cases[] = {
        {"lower case",                "ff8000",    0xFF8000u},
        {"upper case",                "FF8000",    0xFF8000u},
        {"fewer digits: blue",        "ff",        0x0000FFu},
        {"more digits keep channels", "1ff8000",   0x1FF8000u},
        {"wraps at 32 bits",          "123456789", 0x23456789u},
        {"eight f: none",             "ffffffff",  kNoTone},
        {"empty",                     "",          kNoTone},
        {"hash prefix",               "#ff8000",   kNoTone},
        {"0x prefix",                 "0xff8000",  kNoTone},
        {"minus sign",                "-ff8000",   kNoTone},
        {"inner blank",               "ff 8000",   kNoTone},
        {"trailing blank",            "ff8000 ",   kNoTone},
        {"not a digit",               "ff80g0",    kNoTone},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(parseTone(CString(c.text)), c.tone);
    }
}

TEST(ColorMath, TonesWriteAsSixLowerCaseDigits)
{
    struct Case
    {
        const char* name;
        uint32_t tone;
        const char* text;
    };
    // Bits above the low 24 are dropped, so 0x1FF8000 parses from seven digits but writes back as
    // six. kNoTone writes the empty text, which parses to kNoTone again.
    const Case cases[] = {
        {"leading zeros",   0x0A0B0Cu,  "0a0b0c"},
        {"upper bits",      0x1FF8000u, "ff8000"},
        {"black",           0x000000u,  "000000"},
        {"none",            kNoTone,    ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(utf8(toneToHex(c.tone)), c.text);
    }
    // Three different channel values, so a swapped shift cannot pass.
    EXPECT_EQ(toneRed(0x123456u), 0x12);
    EXPECT_EQ(toneGreen(0x123456u), 0x34);
    EXPECT_EQ(toneBlue(0x123456u), 0x56);
}

TEST(ColorMath, RgbToHsvMatchesTheColourWheel)
{
    struct Case
    {
        const char* name;
        double r, g, b;
        // Hue is a fraction of a full turn: for (0.2, 0.4, 0.8) the spread is 0.6, saturation 0.6
        // / 0.8 = 0.75, and 220 / 360 = 11/18.
        double h, s, v;
    };
    // Hues by hand: 60 degrees per sixth of the wheel.
    const Case cases[] = {
        {"red",            1.0, 0.0, 0.0,  0.0,         1.0,  1.0},
        {"green",          0.0, 1.0, 0.0,  1.0 / 3.0,   1.0,  1.0},
        {"blue",           0.0, 0.0, 1.0,  2.0 / 3.0,   1.0,  1.0},
        {"magenta",        1.0, 0.0, 1.0,  5.0 / 6.0,   1.0,  1.0},
        {"orange 30 deg",  1.0, 0.5, 0.0,  1.0 / 12.0,  1.0,  1.0},
        {"rose 330 deg",   1.0, 0.0, 0.5,  11.0 / 12.0, 1.0,  1.0},
        {"blue 220 deg",   0.2, 0.4, 0.8,  11.0 / 18.0, 0.75, 0.8},
        {"yellow: red first", 1.0, 1.0, 0.0, 1.0 / 6.0, 1.0,  1.0},
        {"grey",           0.5, 0.5, 0.5,  0.0,         0.0,  0.5},
        {"black",          0.0, 0.0, 0.0,  0.0,         0.0,  0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CColor::CTriple hsv;
        rgbToHsv(CColor::CTriple{c.r, c.g, c.b}, hsv);
        // Values such as 11/18 have no exact double, so a few units in the last place are allowed.
        EXPECT_NEAR(hsv.x, c.h, 1e-15);
        EXPECT_NEAR(hsv.y, c.s, 1e-15);
        EXPECT_NEAR(hsv.z, c.v, 1e-15);
    }
    // Components that are not numbers leave the hue the caller put there.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // 0.25 differs from the hue 0 that grey and black give and is exact in binary, so plain
    // equality shows the field was left alone.
    CColor::CTriple hsv{0.25, 0.0, 0.0};
    rgbToHsv(CColor::CTriple{nan, nan, nan}, hsv);
    EXPECT_EQ(hsv.x, 0.25);
}

TEST(ColorMath, PickerPointsGiveTheirTones)
{
    struct Case
    {
        const char* name;
        double hue, saturation, value;
        const char* text;
    };
    const Case cases[] = {
        {"white at saturation 0",     0.4,       0.0, 1.0, "ffffff"},
        {"black at value 0",          0.7,       1.0, 0.0, "000000"},
        {"pure red",                  0.0,       1.0, 1.0, "ff0000"},
        {"hue 1 is red too",          1.0,       1.0, 1.0, "ff0000"},
        // Hue 1/6 is (1, 1, 0); half saturation gives blue 127.5, rounded up.
        {"yellow half saturated",     1.0 / 6.0, 0.5, 1.0, "ffff80"},
        // Green 1/3: (0, 1, 0) at value 0.5 gives 127.5 -> 80.
        {"green half value",          1.0 / 3.0, 1.0, 0.5, "008000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CColor::CTriple pure;
        // The output comes first here, whereas rgbToHsv takes it last. The pure colour carries the
        // hue; saturation and value are applied in the next call.
        CColor::hueToRgb(pure, c.hue);
        EXPECT_EQ(utf8(toneToHex(pickerColorTone(pure, c.saturation, c.value))), c.text);
    }
}

} // namespace
} // namespace zek::test
