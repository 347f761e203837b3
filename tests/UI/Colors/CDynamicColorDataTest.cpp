// The colour data of a dynamic colour: when settings count as changed, the gradient and
// hover colours, and the stored record byte for byte, damaged records refused whole.

#include "ColorBytes.h"

#include "Core/CDataBuffer.h"
#include "Core/CErrorList.h"
#include "Core/CMemoryReader.h"
#include "Core/CWriteSeqBuffer.h"
#include "Other/CColor.h"
#include "UI/Colors/CDynamicColorData.h"
#include "UI/Colors/ColorMath.h"
#include "support/RecordingConsole.h"
#include "support/TestText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

namespace zek::test {
namespace {

using Settings = CDynamicColorData::CSettings;

Settings settings(uint32_t tone, uint32_t tone2 = kNoTone, uint32_t tone3 = kNoTone, double brightness = 0.0,
                  double contrast = 0.5, double opacity = 1.0, double hover = 0.0)
{
    Settings s;
    s.tone = tone;
    s.tone2 = tone2;
    s.tone3 = tone3;
    s.brightness = brightness;
    s.contrast = contrast;
    s.opacity = opacity;
    s.hoverBrightness = hover;
    return s;
}

std::string shadesOf(const CColor& color)
{
    // The length is passed explicitly because shade bytes may be zero. The copy stays as it is
    // when the colour is computed again, and a colour without shades gives an empty string.
    return color.shades() ? std::string(reinterpret_cast<const char*>(color.shades()), 1024) : std::string();
}

// The colour the ramp builder gives for these channels: what every computed colour of
// the record must equal.
std::string reference(int r, int g, int b, double contrast = 0.5, double opacity = 1.0, double brightness = 0.0)
{
    CColor color;
    color.setFromRgb(r, g, b, contrast, opacity, brightness);
    return shadesOf(color);
}

// A channel of a two-tone run, worked out in long double and rounded halves away.
int channel(int from, int to, long double t)
{
    // A half goes up: from 0 to 255 at t = 0.5 gives 127.5, then floor(128.0) = 128. The other
    // branch mirrors this below zero, so -1.5 would give -2.
    const long double x = from + (to - from) * t;
    return int(x < 0 ? -std::floor(0.5L - x) : std::floor(x + 0.5L));
}

std::string bytesOf(CWriteSeqBuffer& buffer)
{
    CDataBuffer data;
    buffer.getData(data);
    return std::string(reinterpret_cast<const char*>(data.data()), data.size());
}

// A colour record: opacity, then 256 red, green and blue bytes from a pattern.
std::string colorRecord(double opacity, int seed)
{
    // One record is 8 + 3 * 256 = 776 bytes, the entry size in the offsets below. Red steps by 1,
    // green by 2 and blue by 3, so swapped channels would show, and the seed makes entries differ
    // from one another.
    std::string s = le64(opacity);
    for (int c = 0; c < 3; ++c)
        for (int i = 0; i < 256; ++i)
            s += char((i * (c + 1) + seed) & 0xFF);
    return s;
}

// Four doubles (brightness, contrast, hover brightness, opacity) take 32 bytes and three tones 12,
// which puts the count at 44 and the first colour at 48. The flag byte follows the n colours, and
// a hover colour follows only a flag of 1. With n = 1 and no hover that is 48 + 776 + 1 = 825
// bytes. The opacity argument belongs to the colours; the settings' own is 0.75.
std::string record(int32_t n, bool hover, double opacity = 0.5)
{
    std::string s = le64(6.0) + le64(0.25) + le64(3.5) + le64(0.75) + le32(0x102030u) + le32(0xA0B0C0u) + le32(kNoTone) +
                    le32(uint32_t(n));
    for (int i = 0; i < n; ++i)
        s += colorRecord(opacity, i);
    s += char(hover ? 1 : 0);
    if (hover)
        s += colorRecord(opacity, 99);
    return s;
}

// The reader works on the caller's bytes, which must stay alive through the call. The caller has
// to take or release a returned error.
CErrorList* readRecord(CDynamicColorData& data, const std::string& bytes)
{
    CMemoryReader in(bytes.data(), int32_t(bytes.size()));
    return data.read(in);
}

TEST(DynamicColorData, ChangesBeyondTheEpsilonRecompute)
{
    CDynamicColorData data(1, true);
    ASSERT_EQ(data.gradientSize(), 1);
    ASSERT_NE(data.hoverColor(), nullptr);
    EXPECT_TRUE(data.setSettings(settings(0x454545u, kNoTone, kNoTone, 6.0)));
    EXPECT_EQ(data.colorAt(0)->changeCount(), 1u);

    struct Case
    {
        const char* name;
        Settings given;
        bool changed;
    };
    const double six = 6.0;
    // The rows build on one another: a row that counts as changed becomes the base for the next.
    // One ulp at 6.0 is about 8.9e-16 and is ignored, while 1e-14 isn't, so the limit lies between
    // them.
    const Case cases[] = {
        {"the same",                     settings(0x454545u, kNoTone, kNoTone, six),                  false},
        {"brightness one ulp up",        settings(0x454545u, kNoTone, kNoTone, std::nextafter(six, 7.0)), false},
        {"brightness 1e-14 up",          settings(0x454545u, kNoTone, kNoTone, six + 1e-14),          true},
        {"tone by one",                  settings(0x454546u, kNoTone, kNoTone, six + 1e-14),          true},
        {"tone2 given",                  settings(0x454546u, 0x000000u, kNoTone, six + 1e-14),        true},
        {"hover brightness",             settings(0x454546u, 0x000000u, kNoTone, six + 1e-14, 0.5, 1.0, 6.0), true},
        {"all as before",                settings(0x454546u, 0x000000u, kNoTone, six + 1e-14, 0.5, 1.0, 6.0), false},
    };
    uint32_t computed = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(data.setSettings(c.given), c.changed);
        // The first setSettings() already counted 1, so the four changed rows bring both counts to
        // 5. The hover colour is recomputed with the gradient even when just tone2 changed.
        computed += c.changed ? 1 : 0;
        EXPECT_EQ(data.colorAt(0)->changeCount(), computed);
        EXPECT_EQ(data.hoverColor()->changeCount(), computed);
    }
}

TEST(DynamicColorData, GradientsRunFromToneToTone)
{
    struct Case
    {
        const char* name;
        int32_t size;
        uint32_t tone, tone2, tone3;
    };
    const Case cases[] = {
        {"16 steps, black to white",      16, 0x000000u, 0xFFFFFFu, kNoTone},
        {"16 steps, no tone2 is white",   16, 0x204080u, kNoTone,   kNoTone},
        {"three tones in 3",              3,  0xFF0000u, 0x00FF00u, 0x0000FFu},
        {"three tones in 6",              6,  0x102030u, 0xF0E0D0u, 0x00FF00u},
        {"127.5 rounds up",               3,  0x000000u, 0xFF0000u, kNoTone},
        {"no tone is white",              1,  kNoTone,   kNoTone,   kNoTone},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CDynamicColorData data(c.size, false);
        ASSERT_TRUE(data.setSettings(settings(c.tone, c.tone2, c.tone3, 2.0, 0.6, 0.8)));
        for (int32_t i = 0; i < c.size; ++i) {
            SCOPED_TRACE(i);
            // A single step has no run to divide, so t is 0 instead of 0 / 0.
            const long double t = c.size > 1 ? (long double)i / (c.size - 1) : 0.0L;
            uint32_t from = c.tone, to = c.tone2;
            long double u = t;
            // Three tones make two runs joined at t = 0.5, and u is the place within one run. With
            // 6 steps, step 2 has t = 0.4 and u = 0.8 between tone and tone2; step 3 has t = 0.6
            // and u = 0.2 between tone2 and tone3. With 3 steps, step 1 falls in the second run
            // with u = 0, which is exactly tone2.
            if (c.tone3 != kNoTone) {
                if (t < 0.5L) {
                    u = 2 * t;
                } else {
                    from = c.tone2;
                    to = c.tone3;
                    u = 2 * (t - 0.5L);
                }
            }
            const int r = channel(toneRed(from), toneRed(to), u);
            const int g = channel(toneGreen(from), toneGreen(to), u);
            const int b = channel(toneBlue(from), toneBlue(to), u);
            EXPECT_EQ(shadesOf(*data.colorAt(i)), reference(r, g, b, 0.6, 0.8, 2.0));
            EXPECT_EQ(data.colorAt(i)->opacity(), 0.8);
        }
    }
    // The middle of a three-tone gradient of 3 is tone2 itself; 127.5 gave 128.
    CDynamicColorData three(3, false);
    ASSERT_TRUE(three.setSettings(settings(0x000000u, 0xFF0000u)));
    // The literal 128 checks the rounding without help from channel().
    EXPECT_EQ(shadesOf(*three.colorAt(1)), reference(128, 0, 0));
}

TEST(DynamicColorData, HoverColourStartsFromTheFirstTone)
{
    CDynamicColorData data(4, true);
    ASSERT_TRUE(data.setSettings(settings(0x336699u, 0xFFFFFFu, kNoTone, 3.0, 0.5, 1.0, 6.0)));
    // Hover brightness is added to the normal one, 3 + 6 = 9, on the first tone alone; tone2 plays
    // no part. The first gradient step has the same tone at brightness 3, so the two must differ.
    EXPECT_EQ(shadesOf(*data.hoverColor()), reference(0x33, 0x66, 0x99, 0.5, 1.0, 9.0));
    EXPECT_NE(shadesOf(*data.hoverColor()), shadesOf(*data.colorAt(0)));
}

TEST(DynamicColorData, ValuesNoRecordWouldGiveBackAreComputedSafely)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    CDynamicColorData data(1, true);
    // NaN brightness and hover count as 0, infinite contrast as 0.5, and an opacity of 3 as 1.
    ASSERT_TRUE(data.setSettings(settings(0x808080u, kNoTone, kNoTone, nan, inf, 3.0, nan)));
    EXPECT_EQ(shadesOf(*data.colorAt(0)), reference(128, 128, 128, 0.5, 1.0, 0.0));
    EXPECT_EQ(data.colorAt(0)->opacity(), 1.0);
    // The record reads back.
    CWriteSeqBuffer out;
    ASSERT_EQ(takeMessage(data.write(out)), "");
    const std::string bytes = bytesOf(out);
    // Starts with no colours and takes its size from the record. Reading refuses a colour opacity
    // above 1, so the colours must be written with the 1.0 they use, not the 3.0 given.
    CDynamicColorData back(0, false);
    EXPECT_EQ(takeMessage(readRecord(back, bytes)), "");
    EXPECT_EQ(back.gradientSize(), 1);
}

// A stored scheme's numbers out of the range the product gives them are computed as
// their defaults (brightness 0, contrast 0.5), with one console line each: a brightness
// of 1e93 would carry a NaN into the shades.
TEST(DynamicColorData, SettingsOutOfRangeAreComputedAsTheirDefaults)
{
    struct Case
    {
        const char* name;
        double brightness, contrast, hover;
        double usedBrightness, usedContrast, usedHover;
        size_t lines;
    };
    // Each value falls back on its own: a huge brightness leaves the hover's 6 in force, so the
    // hover colour is computed at 0 + 6. A hover of -100 and a contrast of 1.0 are still accepted,
    // and the first row's hover colour comes to 60 - 100 = -40.
    const Case cases[] = {
        {"in range",             60.0,   1.0,  -100.0, 60.0, 1.0, -100.0, 0},
        {"huge brightness",      1e93,   0.5,  6.0,    0.0,  0.5, 6.0,    1},
        {"brightness below",     -101.0, 0.5,  0.0,    0.0,  0.5, 0.0,    1},
        {"huge hover",           3.0,    0.5,  -1e300, 3.0,  0.5, 0.0,    1},
        {"contrast above 1",     3.0,    1.5,  0.0,    3.0,  0.5, 0.0,    1},
        {"contrast below 0",     3.0,    -2.0, 0.0,    3.0,  0.5, 0.0,    1},
        {"all three",            200.0,  9.0,  500.0,  0.0,  0.5, 0.0,    3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Made anew for each case and before setSettings(), so that it holds just this case's
        // lines.
        CRecordingConsole console;
        CDynamicColorData data(1, true);
        ASSERT_TRUE(data.setSettings(settings(0x336699u, kNoTone, kNoTone, c.brightness, c.contrast, 1.0, c.hover)));
        EXPECT_EQ(shadesOf(*data.colorAt(0)), reference(0x33, 0x66, 0x99, c.usedContrast, 1.0, c.usedBrightness));
        EXPECT_EQ(shadesOf(*data.hoverColor()),
                  reference(0x33, 0x66, 0x99, c.usedContrast, 1.0, c.usedBrightness + c.usedHover));
        EXPECT_EQ(console.lines().size(), c.lines);
    }
}

TEST(DynamicColorData, RecordRoundTripsByteForByte)
{
    for (const auto& [n, hover] : {std::pair{0, false}, std::pair{1, true}, std::pair{3, false}, std::pair{2, true}}) {
        SCOPED_TRACE(std::to_string(n) + (hover ? " with hover" : ""));
        const std::string bytes = record(n, hover);
        // The record's shape replaces this one, even with 0 colours. The shades in the record are
        // a test pattern, not a computed ramp, so equal bytes on writing mean that stored colours
        // are kept as read, not computed again from the settings.
        CDynamicColorData data(1, false);
        ASSERT_EQ(takeMessage(readRecord(data, bytes)), "");
        EXPECT_EQ(data.gradientSize(), n);
        EXPECT_EQ(data.hoverColor() != nullptr, hover);
        EXPECT_EQ(data.settings().brightness, 6.0);
        EXPECT_EQ(data.settings().contrast, 0.25);
        EXPECT_EQ(data.settings().hoverBrightness, 3.5);
        EXPECT_EQ(data.settings().opacity, 0.75);
        EXPECT_EQ(data.settings().tone, 0x102030u);
        EXPECT_EQ(data.settings().tone2, 0xA0B0C0u);
        EXPECT_EQ(data.settings().tone3, kNoTone);
        CWriteSeqBuffer out;
        ASSERT_EQ(takeMessage(data.write(out)), "");
        EXPECT_EQ(bytesOf(out), bytes);
        // Read settings equal to the same given ones: nothing to recompute.
        EXPECT_FALSE(data.setSettings(data.settings()));
    }
    // Offsets of a computed record: n at 44, the flag at 48 + 776 n.
    CDynamicColorData data(2, true);
    ASSERT_TRUE(data.setSettings(settings(0x112233u)));
    CWriteSeqBuffer out;
    ASSERT_EQ(takeMessage(data.write(out)), "");
    const std::string bytes = bytesOf(out);
    // Two gradient colours and the hover colour make three entries: 48 + 2328 + 1 = 2377 bytes.
    // The flag is at 48 + 1552 = 1600, ahead of the hover colour.
    ASSERT_EQ(bytes.size(), 48u + 776u * 3u + 1u);
    EXPECT_EQ(bytes.substr(0, 8), le64(0.0));
    EXPECT_EQ(bytes.substr(32, 12), le32(0x112233u) + le32(kNoTone) + le32(kNoTone));
    EXPECT_EQ(bytes.substr(44, 4), le32(2));
    EXPECT_EQ(bytes[48 + 776 * 2], char(1));
}

TEST(DynamicColorData, DamagedRecordsChangeNothing)
{
    std::string negative = record(1, false);
    negative.replace(44, 4, le32(uint32_t(-1)));
    std::string huge = record(1, false);
    // After the count, one colour and the flag are left, 776 + 1 = 777 bytes, which is the figure
    // in the expected message.
    huge.replace(44, 4, le32(1000000));
    const std::string badOpacity = record(2, false, 2.0);
    // The flag promises a hover colour of 776 bytes and 100 follow. Here and with the flag
    // missing, the error comes after a whole gradient colour was read, so nothing in the object
    // may be replaced until the record is read to its end.
    const std::string cutHover = record(1, true).substr(0, 48 + 776 + 1 + 100);
    const std::string cutFlag = record(1, false).substr(0, 48 + 776);
    struct Case
    {
        const char* name;
        std::string bytes;
        const char* message;
    };
    const Case cases[] = {
        {"negative count",     negative,   "Negative count -1 in stored data."},
        {"count beyond bytes", huge,       "Count 1000000 of entries of at least 776 bytes each exceeds the 777 bytes left."},
        {"opacity above 1",    badOpacity, "Colour opacity 2.000000 is outside 0 to 1."},
        {"hover cut short",    cutHover,   ""},
        {"flag missing",       cutFlag,    ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CDynamicColorData data(2, true);
        ASSERT_TRUE(data.setSettings(settings(0x445566u)));
        const std::string before = shadesOf(*data.colorAt(1));
        // Kept to compare addresses: the colour object itself must survive a refused record, so
        // that pointers handed out earlier stay good.
        CColor* first = data.colorAt(0);
        CErrorList* error = readRecord(data, c.bytes);
        ASSERT_NE(error, nullptr);
        if (*c.message) {
            EXPECT_EQ(utf8(error->line(0)), c.message);
        }
        CErrorList::release(error);
        EXPECT_EQ(data.gradientSize(), 2);
        EXPECT_EQ(data.colorAt(0), first);
        EXPECT_EQ(shadesOf(*data.colorAt(1)), before);
        EXPECT_NE(data.hoverColor(), nullptr);
        EXPECT_EQ(data.settings().tone, 0x445566u);
    }
}

} // namespace
} // namespace zek::test
