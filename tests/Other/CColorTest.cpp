// Colours: the CIELAB shade ramp against a long-double computation from the stated
// constants, the linear ramp, hue to RGB, and the 776-byte colour record laid out by
// hand.

#include "Other/CColor.h"

#include "Core/CMemoryReader.h"
#include "Core/CWriteSeqBuffer.h"

#include "ImageTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

using zek::CColor;
using zek::CErrorList;
using zek::CMemoryReader;
using zek::CWriteSeqBuffer;
using zek::test::Bytes;
using zek::test::streamedBytes;
using zek::test::takeMessage;

namespace {

using LD = long double;

// ---- the reference, in long double --------------------------------------------------

struct LabLD
{
    // Black has l 0 and white l 100; a and b are signed and lie near 0 for greys.
    LD l, a, b;
};

// Takes one channel on the 0 to 255 scale and removes the sRGB gamma, giving linear light from 0
// to 1.
LD linearLD(LD c)
{
    const LD v = c / 255.0L;
    // The switch lies at 0.04045 * 255 = 10.3, so channels up to 10 take the straight line and
    // those from 11 the power.
    return v > 0.04045L ? std::pow((v + 0.055L) / 1.055L, 2.4L) : v / 12.92L;
}

LD fLD(LD t)
{
    // Both pieces meet near 0.2069 at the threshold. The 16/116 left at t = 0 cancels the 16 that
    // rgbToLabLD subtracts, so black gets lightness 0.
    return t > 0.008856L ? std::cbrt(t) : 7.787L * t + 16.0L / 116.0L;
}

LabLD rgbToLabLD(LD r, LD g, LD b)
{
    const LD lr = linearLD(r), lg = linearLD(g), lb = linearLD(b);
    // The rows are scaled by 100, so white gives y = 21.26 + 71.52 + 7.22 = 100. Divided by the
    // white point below, that makes fy 1 and the lightness 116 - 16 = 100.
    const LD x = 41.24L * lr + 35.76L * lg + 18.05L * lb;
    const LD y = 21.26L * lr + 71.52L * lg + 7.22L * lb;
    const LD z = 1.93L * lr + 11.92L * lg + 95.05L * lb;
    const LD fx = fLD(x / 95.047L), fy = fLD(y / 100.0L), fz = fLD(z / 108.883L);
    return {116.0L * fy - 16.0L, 500.0L * (fx - fy), 200.0L * (fy - fz)};
}

LD inverseLD(LD f)
{
    const LD cube = f * f * f;
    // The test is on the cube because the threshold belongs to fLD's input, not its output. For f
    // = 0.15 the cube is 0.0034, so the straight piece applies although f itself is above
    // 0.008856.
    return cube > 0.008856L ? cube : (f - 16.0L / 116.0L) / 7.787L;
}

LD gammaLD(LD c)
{
    // The result is on the 0 to 255 scale and not clamped. A negative input takes the straight
    // line, so pow does not get a negative base, which would yield a NaN.
    return 255.0L * (c > 0.0031308L ? 1.055L * std::pow(c, 1.0L / 2.4L) - 0.055L : 12.92L * c);
}

// Shade i of setFromRgb as real numbers, before rounding: three channels 0..255.
void shadeLD(LD out[3], int r, int g, int b, LD contrast, LD offset, int i)
{
    const LabLD lab = rgbToLabLD(r, g, b);
    // Contrast 0 gives the exponent 4, contrast 0.5 gives 1 and contrast 1 gives 0: a steep ramp,
    // a proportional one and a flat one.
    const LD e = (2.0L - 2.0L * contrast) * (2.0L - 2.0L * contrast);
    const int k = i <= 8 ? 8 : i;
    // Shade 255 has s = 1 whatever the contrast, and at contrast 1 every shade has. At contrast 0,
    // shade 128 gets (128/255)^4, about 0.063.
    const LD s = std::pow(LD(k) / 255.0L, e);
    // The offset is added before the scaling, so s acts on it together with the colour's own
    // lightness.
    const LD fy = (s * (lab.l + offset) + 16.0L) / 116.0L;
    // Only the lightness is scaled by s; a and b enter whole in every shade.
    const LD fx = fy + lab.a / 500.0L;
    const LD fz = fy - lab.b / 200.0L;
    // The white point is a hundredth of the one in rgbToLabLD, because the matrix below works on a
    // 0 to 1 scale.
    const LD x = 0.95047L * inverseLD(fx), y = inverseLD(fy), z = 1.08883L * inverseLD(fz);
    const LD lin[3] = {3.2406L * x - 1.5372L * y - 0.4986L * z, -0.9689L * x + 1.8758L * y + 0.0415L * z,
                       0.0557L * x - 0.2040L * y + 1.0570L * z};
    for (int c = 0; c < 3; ++c) {
        LD v = gammaLD(lin[c]) / 255.0L;
        // Since a and b stay whole while the lightness drops, dark shades of a strong colour can
        // leave the RGB range, so each channel is clamped by itself.
        v = v < 0 ? 0 : v > 1 ? 1 : v;
        out[c] = v * 255.0L;
    }
}

// The byte a real channel value rounds to, halves away from zero. A value within a
// hair of a half may round either way in double arithmetic: both bytes are accepted.
void expectRounded(uint8_t actual, LD value)
{
    // This rounds halves away from zero only for values that are not negative, which the clamp in
    // shadeLD ensures: 2.5 gives 3.
    const LD nearest = std::floor(value + 0.5L);
    if (std::fabs(value - std::floor(value) - 0.5L) < 1e-9L)
        EXPECT_TRUE(actual == nearest || actual == nearest - 1) << "value " << double(value);
    else
        EXPECT_EQ(actual, uint8_t(nearest)) << "value " << double(value);
}

const uint8_t* shadeOf(const CColor& color, int i)
{
    // A shade takes four bytes: red, green, blue and a constant 255. The colour must already have
    // a table, as shades() is null without one.
    return color.shades() + 4 * i;
}

// A record: opacity, then red, green and blue planes filled by the given functions.
template <class R, class G, class B>
Bytes record(double opacity, R red, G green, B blue)
{
    // 8 bytes of opacity and three planes of 256 bytes make 776, with the planes starting at 8,
    // 264 and 520.
    Bytes out(776);
    std::memcpy(out.data(), &opacity, 8);
    for (int i = 0; i < 256; ++i) {
        out[8 + i] = uint8_t(red(i));
        out[264 + i] = uint8_t(green(i));
        out[520 + i] = uint8_t(blue(i));
    }
    return out;
}

} // namespace

TEST(Color, NewColourHasNoTable)
{
    CColor color;
    EXPECT_EQ(color.opacity(), 1.0);
    EXPECT_EQ(color.shades(), nullptr);
    EXPECT_EQ(color.changeCount(), 0u);
}

TEST(Color, ShadesMatchTheLabRampComputedInLongDouble)
{
    struct Case { const char* name; int r, g, b; };
    const Case colours[] = {
        {"orange",     230, 120, 40},
        {"deep blue",   20,  40, 200},
        {"pale green", 150, 220, 160},
    };
    for (const Case& c : colours) {
        // The three contrasts give the exponents 4, 1 and 0, so the steepest, the proportional and
        // the flat ramp are all compared.
        for (double contrast : {0.0, 0.5, 1.0}) {
            CColor color;
            color.setFromRgb(c.r, c.g, c.b, contrast, 0.75, 0.0);
            EXPECT_EQ(color.opacity(), 0.75);
            EXPECT_EQ(color.changeCount(), 1u);
            // Shade 8 is the lowest with a value of its own and 255 the top, where the contrast
            // has no effect; 128 lies on the curve between them.
            for (int i : {8, 128, 255}) {
                SCOPED_TRACE(std::string(c.name) + " contrast " + std::to_string(contrast) + " shade " + std::to_string(i));
                LD expected[3];
                shadeLD(expected, c.r, c.g, c.b, contrast, 0.0L, i);
                for (int ch = 0; ch < 3; ++ch)
                    expectRounded(shadeOf(color, i)[ch], expected[ch]);
                EXPECT_EQ(shadeOf(color, i)[3], 255);
            }
        }
    }
}

TEST(Color, RampEdgeCases)
{
    // Contrast 0.5 reproduces the colour in shade 255 up to rounding; shades 0 to 8 are
    // all shade 8.
    CColor orange;
    orange.setFromRgb(230, 120, 40, 0.5, 1.0, 0.0);
    const int input[3] = {230, 120, 40};
    // One step of tolerance is needed because the colour goes to CIELAB and back through rounded
    // matrices that are not exact inverses.
    for (int ch = 0; ch < 3; ++ch)
        EXPECT_NEAR(shadeOf(orange, 255)[ch], input[ch], 1) << ch;
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(std::memcmp(shadeOf(orange, i), shadeOf(orange, 8), 4), 0) << i;

    // A shade of -1 means that all 256 shades must have the expected value; otherwise only the
    // named shade is checked.
    struct Case { const char* name; int r, g, b; double contrast, offset; int shade; uint8_t expected; };
    // Grey 128 has a lightness of about 54, so an offset of 100 gives 154 and a clamped 255 at the
    // top. Shade 128 would reach only about 77, hence the check of shade 255 alone. With 1e300 the
    // cube overflows a double to infinity, and the matrix would then subtract infinities, which
    // gives a NaN.
    const Case cases[] = {
        {"black stays black",        0,   0,   0,   0.5, 0.0,   -1, 0},
        {"white at contrast 1",      255, 255, 255, 1.0, 0.0,   -1, 255},
        {"grey with offset 100",     128, 128, 128, 0.5, 100.0, 255, 255},
        {"dark grey with offset 150", 30,  30,  30, 0.5, 150.0, 255, 255},
        // Lightness far beyond the scale: every shade white (black), not a NaN turned into
        // an integer.
        {"blue with offset 1e93",    51,  102, 153, 0.5, 1e93,  -1, 255},
        {"blue with offset 1e300",   51,  102, 153, 0.5, 1e300, -1, 255},
        {"blue with offset -1e300",  51,  102, 153, 0.5, -1e300, -1, 0},
        {"steep ramp, offset 1e200", 51,  102, 153, 0.0, 1e200, -1, 255},
        {"not a number is black",    51,  102, 153, 0.5, std::numeric_limits<double>::quiet_NaN(), -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CColor color;
        color.setFromRgb(c.r, c.g, c.b, c.contrast, 1.0, c.offset);
        for (int i = 0; i < 256; ++i) {
            if (c.shade >= 0 && i != c.shade)
                continue;
            // The fourth byte is left out, since it is 255 even where the colour is black.
            for (int ch = 0; ch < 3; ++ch)
                EXPECT_EQ(shadeOf(color, i)[ch], c.expected) << "shade " << i;
        }
    }
}

TEST(Color, RebuildingReusesTheTable)
{
    CColor color;
    color.setFromRgb(10, 20, 30, 0.5, 1.0, 0.0);
    // A pointer taken before a rebuild must stay valid and show the new shades, so the table has
    // to be rewritten in place. The counter is how a holder of the pointer can notice the change.
    const uint8_t* table = color.shades();
    color.setLinearRamp(1, 2, 3);
    EXPECT_EQ(color.shades(), table);
    EXPECT_EQ(color.changeCount(), 2u);
}

TEST(Color, LinearRampRoundsHalvesAwayFromZero)
{
    // i * c / 255 for each shade, rounded in long double.
    CColor color;
    // The opacity of 0.3 is set only so that the next call has something to reset: setLinearRamp
    // puts it back to 1.
    color.setFromRgb(1, 1, 1, 0.5, 0.3, 0.0);
    color.setLinearRamp(255, 1, 129);
    EXPECT_EQ(color.opacity(), 1.0);
    EXPECT_EQ(color.changeCount(), 2u);
    const int channels[3] = {255, 1, 129};
    for (int i = 0; i < 256; ++i) {
        for (int ch = 0; ch < 3; ++ch) {
            const LD exact = LD(i) * channels[ch] / 255.0L;
            // Strict equality is possible here, as no product falls exactly on a half: 2 * i * c
            // is even, while 255 times an odd number is odd.
            EXPECT_EQ(shadeOf(color, i)[ch], uint8_t(std::floor(exact + 0.5L))) << "shade " << i << " channel " << ch;
        }
        EXPECT_EQ(shadeOf(color, i)[3], 255);
    }
    // The halfway points of channel 1: 127/255 rounds down, 128/255 up.
    EXPECT_EQ(shadeOf(color, 127)[1], 0);
    // 127/255 is 0.498 and 128/255 is 0.502, the two shades nearest to a half on either side.
    EXPECT_EQ(shadeOf(color, 128)[1], 1);
}

TEST(Color, HueToRgb)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case { const char* name; double hue; double r, g, b; };
    // The circle has six equal parts. Hue 0.25 is 1.5 parts, midway between yellow and green, so
    // red is down to 0.5; 11/12 is 5.5 parts, midway from magenta to red, so blue is 0.5.
    const Case cases[] = {
        {"red at 0",          0.0,        1.0, 0.0, 0.0},
        {"red at 1",          1.0,        1.0, 0.0, 0.0},
        {"below 0 clamps",   -0.5,        1.0, 0.0, 0.0},
        {"above 1 clamps",    1.5,        1.0, 0.0, 0.0},
        {"not a number",      nan,        1.0, 0.0, 0.0},
        {"yellow",            1.0 / 6.0,  1.0, 1.0, 0.0},
        {"half green rising", 0.25,       0.5, 1.0, 0.0},
        {"cyan",              0.5,        0.0, 1.0, 1.0},
        {"blue",              4.0 / 6.0,  0.0, 0.0, 1.0},
        {"magenta falling",   11.0 / 12.0, 1.0, 0.0, 0.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Here x, y and z carry red, green and blue from 0 to 1, not the 0 to 255 that labToRgb
        // gives.
        CColor::CTriple rgb;
        CColor::hueToRgb(rgb, c.hue);
        EXPECT_NEAR(rgb.x, c.r, 1e-12);
        EXPECT_NEAR(rgb.y, c.g, 1e-12);
        EXPECT_NEAR(rgb.z, c.b, 1e-12);
    }
}

TEST(Color, LabConversionsFollowTheStatedConstants)
{
    struct Case { const char* name; double r, g, b; };
    // The dark row stays below both thresholds, so it runs through the straight pieces of the
    // gamma and of the CIELAB function; white takes the power and the cube root.
    const Case cases[] = {
        {"white", 255, 255, 255},
        {"dark",  3,   5,   2},
        {"olive", 128, 128, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CColor::CTriple lab;
        CColor::rgbToLab(lab, c.r, c.g, c.b);
        const LabLD expected = rgbToLabLD(c.r, c.g, c.b);
        EXPECT_NEAR(lab.x, double(expected.l), 1e-9);
        EXPECT_NEAR(lab.y, double(expected.a), 1e-9);
        EXPECT_NEAR(lab.z, double(expected.b), 1e-9);
        // Back again: the published four-digit matrix nearly inverts the forward one.
        CColor::CTriple rgb;
        CColor::labToRgb(rgb, lab.x, lab.y, lab.z);
        EXPECT_NEAR(rgb.x, c.r, 0.1);
        EXPECT_NEAR(rgb.y, c.g, 0.1);
        EXPECT_NEAR(rgb.z, c.b, 0.1);
    }
}

TEST(Color, RecordBytes)
{
    CColor color;
    color.setLinearRamp(255, 0, 128);
    // The opacity has to be set after the ramp, because setLinearRamp resets it to 1.
    color.setOpacity(0.25);
    // The blue plane is i * 128 / 255 rounded in whole numbers: for i = 1, (256 + 255) / 510 is 1.
    // The constant fourth byte of each shade is not stored.
    const Bytes expected =
        record(0.25, [](int i) { return i; }, [](int) { return 0; }, [](int i) { return (2 * i * 128 + 255) / 510; });
    EXPECT_EQ(streamedBytes(color), expected);
}

TEST(Color, ReadKeepsTableAndCounter)
{
    CColor color;
    color.setFromRgb(200, 100, 50, 0.5, 1.0, 0.0);
    const uint8_t* table = color.shades();
    // The three planes differ from each other, so a swap of two planes or a wrong start would
    // show.
    const Bytes stored = record(0.5, [](int i) { return 255 - i; }, [](int i) { return i / 2; }, [](int) { return 7; });
    CMemoryReader reader(stored.data(), int32_t(stored.size()));
    ASSERT_EQ(takeMessage(color.read(reader)), "");
    EXPECT_EQ(color.shades(), table);
    // Reading replaces the shades without counting as a change; the 1 comes from setFromRgb.
    EXPECT_EQ(color.changeCount(), 1u);
    EXPECT_EQ(color.opacity(), 0.5);
    for (int i = 0; i < 256; ++i) {
        const uint8_t want[4] = {uint8_t(255 - i), uint8_t(i / 2), 7, 255};
        EXPECT_EQ(std::memcmp(shadeOf(color, i), want, 4), 0) << i;
    }
    // Written again, the record comes back as it was read.
    EXPECT_EQ(streamedBytes(color), stored);

    // A colour without a table gets one.
    CColor fresh;
    CMemoryReader again(stored.data(), int32_t(stored.size()));
    ASSERT_EQ(takeMessage(fresh.read(again)), "");
    ASSERT_NE(fresh.shades(), nullptr);
    EXPECT_EQ(fresh.changeCount(), 0u);
    EXPECT_EQ(streamedBytes(fresh), stored);
}

TEST(Color, ReadChangesNothingUntilTheWholeRecordIsSound)
{
    const auto same = [](int i) { return i; };
    struct Case { const char* name; Bytes stored; const char* error; };
    Bytes cut = record(0.5, same, same, same);
    cut.pop_back();
    // A NaN compares false with both bounds, so a check for below 0 or above 1 would let it
    // through. The short record has 775 bytes, with the last byte of the blue plane gone.
    const Case cases[] = {
        {"opacity below 0",  record(-0.125, same, same, same), "Colour opacity -0.125000 is outside 0 to 1."},
        {"opacity above 1",  record(1.5, same, same, same),    "Colour opacity 1.500000 is outside 0 to 1."},
        {"not a number",     record(std::numeric_limits<double>::quiet_NaN(), same, same, same),
                             "Colour opacity nan is outside 0 to 1."},
        {"one byte short",   cut,                              "Premature end of memory resource while reading (pos 0, count 776, size 775)."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CColor color;
        color.setLinearRamp(9, 9, 9);
        color.setOpacity(0.875);
        // The streamed record covers the opacity and all shades, so comparing it afterwards shows
        // a partial update of either.
        const Bytes before = streamedBytes(color);
        CMemoryReader reader(c.stored.data(), int32_t(c.stored.size()));
        EXPECT_EQ(takeMessage(color.read(reader)), c.error);
        EXPECT_EQ(streamedBytes(color), before);

        CColor fresh;
        CMemoryReader again(c.stored.data(), int32_t(c.stored.size()));
        // The error text was checked above, so the list is only released here; a failed read must
        // not leave a new table behind.
        CErrorList::release(fresh.read(again));
        EXPECT_EQ(fresh.shades(), nullptr);
        EXPECT_EQ(fresh.opacity(), 1.0);
    }
}

TEST(Color, WriteWithoutTableFailsAndWritesNothing)
{
    CColor color;
    CWriteSeqBuffer out;
    EXPECT_EQ(takeMessage(color.write(out)), "Colour has no shades to write.");
    // The missing table has to be noticed before the opacity goes out, or the stream would keep 8
    // bytes of a broken record.
    EXPECT_EQ(out.getSize(), 0u);
}
