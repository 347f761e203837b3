// The colour-scheme compiler's sources: the palette's editable colours read from the
// editor's markup, the built-in schemes over them, their errors with file and line, and
// the stored form of a scheme checked byte for byte against a layout written out by hand.

#include "tools/colorc/ColorSchemeSource.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace zek::colorc {
namespace {

// Feeds short literal texts to the palette reader and the scheme reader and compares what comes
// back, values and error strings alike, exactly. The order of work is fixed: readPaletteText fills
// a CColorTable, readSchemesText needs that table to build its CScheme list, and storedScheme
// turns one table into bytes. Three of the tests start from this one palette, so a colour changed
// here moves their expected values too. The error tests are tables of cases, each traced by its
// name.
const char* const kPalette =
    "<editor><ui:dynamic-palette name='palette'>"
    "<ui:dynamic-color name='Panel' editable-features='bt' tone='2a2d33' brightness='-2' contrast='0.5' opacity='1'/>"
    "<ui:dynamic-color name='Glow' editable-features='+o-bt' tone='e39a3b' opacity='0.35'/>"
    "<ui:dynamic-color name='Fixed' editable-features='e' tone='000000'/>"
    "<ui:dynamic-color name='Plain' tone='000000'/>"
    "</ui:dynamic-palette></editor>";

TEST(ColorSchemeSource, ReadsTheEditableColoursOfThePalette)
{
    CColorTable palette;
    std::string error;
    ASSERT_TRUE(readPaletteText("ui.xml", kPalette, palette, error)) << error;
    // "e" alone stores nothing; a "-" switches the letters after it off.
    ASSERT_EQ(palette.size(), 2u);
    // A missing name makes at() throw and fails the test, where operator[] would quietly add an
    // empty colour.
    const CColorSettings& panel = palette.at("Panel");
    EXPECT_EQ(panel.tone, 0x2a2d33u);
    EXPECT_EQ(panel.brightness, -2.0);
    EXPECT_EQ(panel.contrast, 0.5);
    EXPECT_EQ(panel.opacity, 1.0);
    // The markup gives Panel no second tone, so this is the value of an unset one. Six hex digits
    // reach 0xFFFFFF at most, so no written tone can collide with it.
    EXPECT_EQ(panel.tone2, 0xFFFFFFFFu);
    // Absent numbers read 0, as the colour reads them.
    const CColorSettings& glow = palette.at("Glow");
    // In "+o-bt" the o is on and both b and t are off, so this colour is editable through its
    // opacity alone.
    EXPECT_EQ(glow.opacity, 0.35);
    EXPECT_EQ(glow.contrast, 0.0);
}

TEST(ColorSchemeSource, PaletteErrorsNameTheLine)
{
    struct Case { const char* name; const char* xml; const char* error; };
    const Case cases[] = {
        {"expression", "<e>\n<ui:dynamic-color name='A' editable-features='b' brightness='{*/^ b}'/></e>",
         "ui.xml:2: \"A\": brightness \"{*/^ b}\" is not a literal number"},
        {"short tone", "<e><ui:dynamic-color name='A' editable-features='t' tone='fff'/></e>",
         "ui.xml:1: \"A\": tone \"fff\" is not six hex digits"},
        {"twice", "<e><ui:dynamic-color name='A' editable-features='t'/>\n<ui:dynamic-color name='A' editable-features='t'/></e>",
         "ui.xml:2: the colour \"A\" is named twice"},
        {"none", "<e><ui:dynamic-color name='A'/></e>", "ui.xml:0: no editable colour"},
        {"not xml", "<e>", "ui.xml:1: no element found"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CColorTable palette;
        std::string error;
        EXPECT_FALSE(readPaletteText("ui.xml", c.xml, palette, error));
        // The whole string is compared, so file name, line number and wording are all fixed by
        // these cases.
        EXPECT_EQ(error, c.error);
    }
}

TEST(ColorSchemeSource, SchemesChangeThePaletteColours)
{
    CColorTable palette;
    std::string error;
    ASSERT_TRUE(readPaletteText("ui.xml", kPalette, palette, error)) << error;
    std::vector<CScheme> schemes;
    // The text also covers a comment line, an empty line, trailing spaces after a name and a
    // comment after a setting. None of them may shift the count: "scheme Night" is the fourth
    // line.
    ASSERT_TRUE(readSchemesText("s.presets",
                                "# built in\nscheme Default\n\nscheme Night  \n  Panel = tone 101010 brightness 3 # dark\n",
                                palette, schemes, error))
        << error;
    ASSERT_EQ(schemes.size(), 2u);
    EXPECT_EQ(schemes[0].name, "Default");
    EXPECT_EQ(schemes[0].colors.at("Panel").tone, 0x2a2d33u);
    EXPECT_EQ(schemes[1].name, "Night");
    EXPECT_EQ(schemes[1].line, 4);
    EXPECT_EQ(schemes[1].colors.at("Panel").tone, 0x101010u);
    EXPECT_EQ(schemes[1].colors.at("Panel").brightness, 3.0);
    // What a scheme leaves alone keeps the palette's value.
    EXPECT_EQ(schemes[1].colors.at("Glow").opacity, 0.35);
}

TEST(ColorSchemeSource, SchemeErrorsNameTheLine)
{
    CColorTable palette;
    std::string error;
    ASSERT_TRUE(readPaletteText("ui.xml", kPalette, palette, error)) << error;
    struct Case { const char* name; const char* text; const char* error; };
    const Case cases[] = {
        {"colour first",   "Panel = tone 101010\n",                        "s:1: a colour before the first scheme"},
        {"default changed", "scheme A\nPanel = tone 101010\n",             "s:2: the first scheme is the palette's own and changes nothing"},
        {"unknown colour", "scheme A\nscheme B\nPlain = tone 101010\n",    "s:3: \"Plain\" is no editable colour of the palette"},
        {"unknown setting", "scheme A\nscheme B\nPanel = hue 3\n",         "s:3: \"hue\" is no setting (tone, brightness, contrast, opacity)"},
        {"bad value",      "scheme A\nscheme B\nPanel = contrast high\n",  "s:3: \"Panel\": \"high\" is no contrast"},
        {"odd settings",   "scheme A\nscheme B\nPanel = tone\n",           "s:3: \"Panel\": settings come as <setting> <value> pairs"},
        {"twice",          "scheme A\nscheme A\n",                         "s:2: the scheme \"A\" is named twice"},
        {"no equals",      "scheme A\nPanel tone 101010\n",                "s:2: expected \"scheme <name>\" or \"<colour> = <setting> <value> ...\""},
        {"empty",          "# nothing\n",                                  "s:1: no scheme"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<CScheme> schemes;
        EXPECT_FALSE(readSchemesText("s", c.text, palette, schemes, error));
        EXPECT_EQ(error, c.error);
    }
}

// The stored scheme: u32 version 1; per colour in name order its name (u32 length and
// UTF-8), brightness, contrast, opacity (f64), tone, tone2, tone3 (u32); the empty name.
TEST(ColorSchemeSource, StoredSchemeHasThePalettesLayout)
{
    // B goes in before A while the expected bytes start with A, which shows that the output
    // follows the names and not the order of insertion.
    CColorTable colors;
    colors["B"] = CColorSettings{1.5, 0.5, 1.0, 0x102030u, 0xFFFFFFFFu, 0xFFFFFFFFu};
    colors["A"] = CColorSettings{0.0, 0.25, 0.5, 0xFFFFFFFFu, 0x010203u, 0xFFFFFFFFu};
    std::string expected;
    // Appends the lowest byte first: 0x102030 becomes 30 20 10 00.
    auto u32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i)
            expected.push_back(char((v >> (8 * i)) & 0xFF));
    };
    // IEEE 754 doubles of the values, little-endian, written out by hand.
    auto f64 = [&](uint64_t bits) {
        for (int i = 0; i < 8; ++i)
            expected.push_back(char((bits >> (8 * i)) & 0xFF));
    };
    u32(1);
    // This 1 is the length of the name "A"; the one before it is the version.
    u32(1);
    expected += "A";
    f64(0x0000000000000000ull);  // 0.0
    f64(0x3FD0000000000000ull);  // 0.25
    f64(0x3FE0000000000000ull);  // 0.5
    // Unset tones are written out like the others, so a record has a fixed size after its name: 24
    // bytes of doubles and 12 of tones.
    u32(0xFFFFFFFFu);
    u32(0x010203u);
    u32(0xFFFFFFFFu);
    u32(1);
    expected += "B";
    f64(0x3FF8000000000000ull);  // 1.5
    f64(0x3FE0000000000000ull);  // 0.5
    f64(0x3FF0000000000000ull);  // 1.0
    u32(0x102030u);
    u32(0xFFFFFFFFu);
    u32(0xFFFFFFFFu);
    // A zero length closes the list, which has no count in front. With one-letter names the total
    // is 4 + 2 * 41 + 4 = 90 bytes.
    u32(0);
    EXPECT_EQ(storedScheme(colors), expected);
}

} // namespace
} // namespace zek::colorc
