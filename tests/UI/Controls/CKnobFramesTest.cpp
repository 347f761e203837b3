// CKnobFrames: the knob's frame choices, zero mark, glow and pointer ramp against values
// worked out by hand from the stated constants.

#include "Other/CColor.h"
#include "UI/Controls/CKnob.h"
#include "UI/Controls/CKnobFrames.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>

using namespace zek;

namespace {

// Reads one shade as its four stored bytes, the fourth being the alpha that the ramp test expects
// at 255. The index is not checked, so callers must stay within 0 to 255. The pointer is fetched
// again on each call, so a shade read after a rebuild comes from the new ramp.
std::array<int, 4> shade(const CColor& colour, int i)
{
    const uint8_t* p = colour.shades() + i * CColor::kShadeBytes;
    return {p[0], p[1], p[2], p[3]};
}

} // namespace

TEST(KnobFrames, ToothedTeethCycleOncePerTeethCountPointerSteps)
{
    // A pointer range of 128 frames and 4 teeth frames from 300.
    const CKnobFrameRange pointer{0, 127};
    // Both ends of a range are inclusive: 300 to 303 is four frames, and {300, 299} below is
    // empty. The row for -1.0 matters because % in C++ keeps the sign: -127 % 4 is -3, and a plain
    // remainder would choose frame 297, before the range.
    const CKnobFrameRange teeth{300, 303};
    struct Case { const char* name; double v; int32_t frame; };
    const Case cases[] = {
        {"0.5: k = round(63.5) = 64, 64 rem 4 = 0",        0.5,   300},
        {"0.504: k = round(64.008) = 64",                   0.504, 300},
        {"0.512: k = round(65.024) = 65, 65 rem 4 = 1",     0.512, 301},
        {"1.0: k = 127, 127 rem 4 = 3",                     1.0,   303},
        {"-1 before the first update: k = -127 wraps to 1", -1.0,  301},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CKnobFrames::teethFrame(pointer, teeth, c.v), c.frame);
    }
    // An empty teeth range gives no frame (and no division by a zero count).
    EXPECT_EQ(CKnobFrames::teethFrame(pointer, CKnobFrameRange{300, 299}, 0.5), CKnobFrames::kNoFrame);
    // A default-constructed range must count as empty too, not as the single frame 0.
    EXPECT_EQ(CKnobFrames::teethFrame(pointer, CKnobFrameRange{}, 0.5), CKnobFrames::kNoFrame);
}

TEST(KnobFrames, LayeredBaseLedAndIndicatorFollowWholeDegrees)
{
    const CKnobFrameRange base{10, 19};
    // 271 frames span 270 degrees, so each whole degree has its own frame and the expected value
    // reads as 1000 plus the degrees.
    const CKnobFrameRange led{1000, 1270};
    struct Case { const char* name; double v; int32_t degrees; int32_t base; int32_t led; };
    const Case cases[] = {
        // deg 135, r = 180 rem 10 = 0: the first base frame.
        {"0.5",  0.5,  135, 10, 1000 + 135},
        // deg = round(137.7) = 138, r = 3: first + round(9 * 3 / 9) = 13; q = 138 / 270.
        {"0.51", 0.51, 138, 13, 1000 + 138},
        // deg 0, r = 45 rem 10 = 5: 10 + round(9 * 5 / 9) = 15.
        {"0",    0.0,  0,   15, 1000},
        // deg -270, r = -225 rem 10 = -5, clamped to 0; LED clamped to its first frame.
        {"-1",   -1.0, -270, 10, 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The degrees themselves are not clamped: -1.0 gives -270 here, and only the two frame
        // choices below hold it to their first frame.
        EXPECT_EQ(CKnobFrames::layeredDegrees(c.v), c.degrees);
        EXPECT_EQ(CKnobFrames::layeredBaseFrame(base, c.v), c.base);
        EXPECT_EQ(CKnobFrames::layeredQuantisedFrame(led, c.v), c.led);
    }
    EXPECT_EQ(CKnobFrames::layeredBaseFrame(CKnobFrameRange{}, 0.5), CKnobFrames::kNoFrame);
}

TEST(KnobFrames, FrameAtRoundsHalfAwayFromZero)
{
    struct Case { const char* name; CKnobFrameRange range; double t; int32_t frame; };
    // The frame is first + round((count - 1) * t). Six frames at 0.5 give 2.5, an exact tie in
    // binary, so 3 is expected; 40 to 48 at a quarter gives 40 + 8 * 0.25 = 42.
    const Case cases[] = {
        {"half way up rounds up",   {0, 5},    0.5, 3},
        {"one frame",               {7, 7},    0.9, 7},
        {"empty",                   {0, -1},   0.5, CKnobFrames::kNoFrame},
        {"from 40, a quarter",      {40, 48},  0.25, 42},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CKnobFrames::frameAt(c.range, c.t), c.frame);
    }
    // NaN fails every ordered comparison, so a clamp built only from those could let it through,
    // and converting it to a frame number would be undefined.
    EXPECT_EQ(CKnobFrames::clamp01(std::numeric_limits<double>::quiet_NaN()), 0.0);
    EXPECT_EQ(CKnobFrames::clamp01(1.5), 1.0);
}

TEST(KnobFrames, ZeroMarkSitsOnTheFixedArc)
{
    // Radius 40: at 157.5 degrees cos = -0.92388, sin = 0.38268, so (-36.96, 15.31)
    // rounds to (-37, 15) and y grows downwards.
    struct Case { const char* name; double d0, d1; bool mark; int32_t dx, dy; };
    // z = (0 - d0) / (d1 - d0) is where zero lies in the display range, and the mark's angle is
    // 225 - 270 * z degrees. For -1 to 19, z = 0.05 gives 211.5 degrees and the offset (-34, 21).
    // A reversed range works by the same formula: -36 / -48 = 0.75, which mirrors the 0.25 row.
    const Case cases[] = {
        {"-24 .. 24: z = 0.5, none",             -24, 24, false, 0, 0},
        {"-12 .. 36: z = 0.25 at 157.5 degrees", -12, 36, true, -37, -15},
        {"0 .. 10: z = 0, none",                 0,   10, false, 0, 0},
        {"-1 .. 19: z = 0.05, the edge draws",   -1,  19, true,  -34, 21},
        {"-9 .. 11: z = 0.45 draws",             -9,  11, true,  -9, -39},
        {"10 .. 10: z undefined, none",          10,  10, false, 0, 0},
        {"reversed 36 .. -12: z = 0.75",         36, -12, true,  37, -15},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starting at 99 shows that both offsets are written as 0 even when there is no mark;
        // untouched outputs would fail those rows.
        int32_t dx = 99;
        int32_t dy = 99;
        EXPECT_EQ(CKnobFrames::zeroMarkOffset(c.d0, c.d1, 40.0, dx, dy), c.mark);
        EXPECT_EQ(dx, c.dx);
        EXPECT_EQ(dy, c.dy);
    }
    EXPECT_DOUBLE_EQ(CKnobFrames::zeroMarkDegrees(0.25), 157.5);
}

TEST(KnobFrames, GlowOpacityIsLevelTimesColourOpacity)
{
    EXPECT_DOUBLE_EQ(CKnobFrames::glowOpacity(0.5, 0.8), 0.4);
    EXPECT_DOUBLE_EQ(CKnobFrames::glowOpacity(0.0, 0.8), 0.0);
}

TEST(KnobFrames, PointerRampFromRedAndFromGrey)
{
    using Shade = std::array<int, 4>;
    CColor colour;
    const uint32_t before = colour.changeCount();
    // An opacity other than 1 is set first, so the check below shows that the build puts it back
    // to 1. The count was taken before this call, so both calls together must add exactly one
    // change.
    colour.setOpacity(0.3);
    CKnobFrames::buildPointerColor(colour, 1.0, 0.0, 0.0);
    EXPECT_EQ(colour.changeCount(), before + 1);
    EXPECT_EQ(colour.opacity(), 1.0);
    // Shade 0 is black; 128: (128/255, 0, 0) with saturation 1.65 puts green and blue
    // below 0 (clamped); 255: value 1.35 clamped, pure red.
    EXPECT_EQ(shade(colour, 0), (Shade{0, 0, 0, 255}));
    EXPECT_EQ(shade(colour, 128), (Shade{128, 0, 0, 255}));
    EXPECT_EQ(shade(colour, 255), (Shade{255, 0, 0, 255}));

    // Grey keeps saturation 0: shade i is 0.5 * i / 255 * (1 + 0.35 t) in every channel,
    // t = clamp((i - 193) / 49). 100: 50; 220: 0.43137 * 1.19286 = 0.51456 -> 131;
    // 255: 0.675 -> 172.
    CKnobFrames::buildPointerColor(colour, 0.5, 0.5, 0.5);
    EXPECT_EQ(colour.changeCount(), before + 2);
    // Shade 100 lies below 193, so t is 0 and nothing is lifted: 0.5 * 100 / 255 is byte 50. At
    // 255, t would be 62 / 49 and is clamped to 1, which gives the full factor of 1.35.
    EXPECT_EQ(shade(colour, 100), (Shade{50, 50, 50, 255}));
    EXPECT_EQ(shade(colour, 220), (Shade{131, 131, 131, 255}));
    EXPECT_EQ(shade(colour, 255), (Shade{172, 172, 172, 255}));
}

TEST(KnobFrames, UpdateFilterRangeAndRelativeEpsilon)
{
    struct Range { const char* name; int32_t element, first, count; bool covered; };
    // A count above 0 covers first up to but not including first + count, so first 2 with count 4
    // means elements 2 to 5.
    const Range ranges[] = {
        {"elements 2 to 5 skip element 0", 0, 2, 4, false},
        {"count 0 is any element",         0, 2, 0, true},
        {"the last of the range",          5, 2, 4, true},
        {"one past the range",             6, 2, 4, false},
        {"the first of the range",         2, 2, 1, true},
    };
    for (const Range& r : ranges) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(CKnob::coversElement(r.element, r.first, r.count), r.covered);
    }
    const double v = 0.3;
    // The spacing of doubles at 0.3 is 2^-54. The tolerance (0.3 + 0.3) * 2^-52 is therefore about
    // 2.4 steps, which lets one step pass as equal and keeps eight apart.
    const double ulp = std::nextafter(v, 1.0) - v;
    struct Value { const char* name; double shown, v; bool same; };
    // With both values 0 the tolerance is 0 as well, so equality has to count as the same; a
    // strict less-than alone would report a change every time.
    const Value values[] = {
        {"equal",                                v,    v,             true},
        {"one ulp: below (|a| + |b|) * 2^-52",    v,    v + ulp,       true},
        {"eight ulps: a real change",             v,    v + 8 * ulp,   false},
        {"the first value after -1.0",            -1.0, v,             false},
        {"the first value 0 after -1.0",          -1.0, 0.0,           false},
        {"zero stays zero",                       0.0,  0.0,           true},
    };
    for (const Value& c : values) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CKnob::isSameValue(c.shown, c.v), c.same);
    }
}
