// Caption text: measuring, the outline, shadow and text passes with their placement and
// colours, malformed brackets, and blitting the glyph list. Numbers are worked out by
// hand from the synthetic fonts (ascent 10, descent 3; advance 7, or 2.5 for
// "font-narrow") and images ("Small" 6 x 8, "Icon" 12 x 20).

#include "TextTestSupport.h"

#include "Other/CColor.h"
#include "Other/CImageLayer.h"
#include "Other/CLinearBitmap.h"
#include "UI/Text/CCaptionText.h"

#include "support/RecordingConsole.h"
#include "support/TestText.h"

#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <string>
#include <vector>

using namespace zek;
using namespace zek::test;

namespace {

// Colours by slot and palette name; every prepared layer is a real draw record in the
// colour asked for (a colour-less request gets the default white).
class CRecordingCaptionOwner : public CCaptionTextOwner
{
public:
    // Slots 0 and 1 get distinct colour objects and other slots have none. The tests compare
    // addresses, not colour values, so default colours are enough.
    CRecordingCaptionOwner()
    {
        for (int slot = 0; slot < 2; ++slot)
            slots[slot] = std::make_unique<CColor>();
        accent = std::make_unique<CColor>();
    }

    // Uses find, not the index operator, so asking for slot -1 or 5 adds no entry and gives null.
    const CColor* slotColor(int32_t slot) override
    {
        auto found = slots.find(slot);
        return found == slots.end() ? nullptr : found->second.get();
    }
    const CColor* paletteColor(const CString& name) override
    {
        return utf8(name) == "Accent" ? accent.get() : nullptr;
    }
    const CLinearBitmap::CLayerDraw* prepareImageLayer(const CImageLayer& layer, const CColor* colour) override
    {
        // Noted before anything else and even when null, so the list holds one entry per layer
        // asked for, in the order of the glyph items.
        colours.push_back(colour);
        // The cast is needed because resample is not const. The factor is 1.0 whatever the
        // caption's scale, so the records hold unscaled pixels.
        CImageLayer* prepared = const_cast<CImageLayer&>(layer).resample(1.0);
        CLinearBitmap::CLayerDraw& draw = records.emplace_back();
        // When resample gives nothing the record stays as constructed, yet it is still returned,
        // so the item is counted like the others.
        if (prepared)
            CLinearBitmap::prepareLayerDraw(draw, *prepared, colour ? *colour : white, false, 1.0);
        return &draw;
    }

    std::map<int32_t, std::unique_ptr<CColor>> slots;
    std::unique_ptr<CColor> accent;
    CColor white;
    // Addresses only, compared with those of the slots and the accent. Tests that run several
    // cases clear it between them.
    std::vector<const CColor*> colours;
    // A deque, because the glyph items keep pointers to these records: adding at its end leaves
    // existing elements in place, where a growing vector would move them.
    std::deque<CLinearBitmap::CLayerDraw> records;
};

class CaptionText : public TextTest
{
protected:
    // A caption at (10, 20) in a 100 x 40 box, measured, left and top aligned.
    CCaptionText caption(const char* text, const char* fontName = "font", double scale = 1.0)
    {
        CCaptionText record;
        // A null font name makes a caption without a font object, which is the case where
        // measuring gives 0 x 0 and buildGlyphs refuses.
        record.fontObject = fontName ? world().fontObject(fontName) : nullptr;
        record.text = textOf(text);
        record.scale = scale;
        record.owner = &captionOwner;
        record.alignmentH = CCaptionText::kAlignLeft;
        record.alignmentV = CCaptionText::kAlignTop;
        record.originX = 10;
        record.originY = 20;
        record.availableWidth = 100;
        record.availableHeight = 40;
        // Runs after text, font and scale are set, as the size depends on them; alignment later
        // works from the stored width and height. It also reads the text once, so a malformed
        // caption prints its first error line here.
        record.measure(record.textWidth, record.textHeight, false);
        return record;
    }

    static std::vector<std::pair<int, int>> positions(const CCaptionText& record)
    {
        std::vector<std::pair<int, int>> out;
        for (const CCaptionText::GlyphItem& item : record.glyphs)
            out.emplace_back(item.x, item.y);
        return out;
    }

    // The captions hold a pointer to this owner, so it must outlive them; as a fixture member it
    // does.
    CRecordingCaptionOwner captionOwner;
};

} // namespace

TEST_F(CaptionText, Measures)
{
    struct Case
    {
        const char* name;
        const char* font;
        const char* text;
        double scale;
        bool thousandths;
        double width, height;
    };
    // In "font-narrow" an inner character counts 2 and the last one 2.5, or 3 in whole units,
    // hence 4.5 and 5 for "ab". The height is 10 + 3 = 13 unless an image is taller. The bytes C3
    // 88 encode character 200, which the fonts lack. After the image, " 1:2" is four characters: 6
    // + 4 x 7 = 34.
    const Case cases[] = {
        {"2.5 on the last character in thousandths", "font-narrow", "ab", 1, true, 2 + 2.5, 13},
        {"2.5 on the last character in whole units", "font-narrow", "ab", 1, false, 2 + 3, 13},
        {"one character in thousandths", "font-narrow", "a", 1, true, 2.5, 13},
        {"at scale 2", "font-narrow", "ab", 2, false, 5 + 5, 26},
        {"an image adds its width", "font", "ab[IMG=is.button#Small]", 1, false, 7 + 7 + 6, 13},
        {"a taller image sets the height", "font", "a[IMG=is.button#Icon]", 1, false, 7 + 12, 20},
        {"a missing character takes glyph 164", "font", "a\xC3\x88", 1, false, 14, 13},
        {"without glyph 164 it takes no space", "font-no164", "a\xC3\x88", 1, false, 7, 13},
        {"an unknown set shows nothing", "font", "[IMG=nowhere#Icon]", 1, false, 0, 13},
        {"a colon after the tag is text", "font", "[IMG=is.button#Small] 1:2", 1, false, 6 + 4 * 7, 13},
        {"an empty text", "font", "", 1, false, 0, 0},
        {"no font object", nullptr, "ab", 1, false, 0, 0},
    };
    CRecordingConsole console;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CCaptionText record = caption(c.text, c.font, c.scale);
        // Starting from -1 shows that measure writes the zeros of the last two cases itself.
        double width = -1, height = -1;
        record.measure(width, height, c.thousandths);
        EXPECT_DOUBLE_EQ(width, c.width);
        EXPECT_DOUBLE_EQ(height, c.height);
    }
    // Neither the missing character nor the unknown image set counts as an error in the caption.
    EXPECT_TRUE(console.lines().empty());
}

TEST_F(CaptionText, PassesAndColours)
{
    struct Case { const char* name; int32_t shadowSlot; double scale; size_t shadowItems, items; };
    // Two characters per pass: 4 outline passes and 1 shadow pass make 10 items, the text adds 2.
    // At scale 2 a second shadow pass brings this to 12 + 2 = 14.
    const Case cases[] = {
        {"no shadow: the text pass", -1, 1, 0, 2},
        {"at scale 1: 4 outline + 1 shadow + text", 1, 1, 10, 12},
        {"at scale 2: 4 outline + 2 shadow + text", 1, 2, 12, 14},
        {"a slot without a colour still makes passes", 5, 1, 10, 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        captionOwner.colours.clear();
        CCaptionText record = caption("ab", "font", c.scale);
        record.shadowColorSlot = c.shadowSlot;
        ASSERT_TRUE(record.buildGlyphs());
        ASSERT_EQ(record.glyphs.count(), int(c.items));
        ASSERT_EQ(captionOwner.colours.size(), c.items);
        // Null for slot 5, so the outline and shadow items of that case are expected to ask for no
        // colour. For slot -1 it is not used, as that case has no shadow items.
        const CColor* shadow = captionOwner.slotColor(c.shadowSlot);
        for (size_t k = 0; k < c.items; ++k)
            EXPECT_EQ(captionOwner.colours[k], k < c.shadowItems ? shadow : captionOwner.slotColor(0)) << k;
    }

    // Without a font object nothing changes.
    CCaptionText none = caption("ab", nullptr);
    // A marker item: the refused build must leave the list as it was, neither emptied nor
    // extended.
    none.glyphs.add(CCaptionText::GlyphItem{1, 2, nullptr});
    EXPECT_FALSE(none.buildGlyphs());
    EXPECT_EQ(none.glyphs.count(), 1);
}

TEST_F(CaptionText, PlacesPasses)
{
    // Outline one unit each way, the shadow 0.75 down and right (snapped), then the text
    // at x 10 with its baseline 10 below the top.
    CCaptionText record = caption("ab");
    record.shadowColorSlot = 1;
    ASSERT_TRUE(record.buildGlyphs());
    // Two points per pass, 7 apart, in the order left, up, right, down, shadow, text. The baseline
    // is 20 + 10 = 30, and the shadow's 0.75 snaps to 1, so it lands on (11, 31).
    const std::vector<std::pair<int, int>> expected = {
        {9, 30}, {16, 30}, {10, 29}, {17, 29}, {11, 30}, {18, 30}, {10, 31}, {17, 31}, {11, 31}, {18, 31}, {10, 30}, {17, 30},
    };
    EXPECT_EQ(positions(record), expected);
}

TEST_F(CaptionText, Aligns)
{
    struct Case
    {
        const char* name;
        int32_t h, v;
        double scale, gap, rightBorder;
        std::vector<std::pair<int, int>> items;
    };
    // "ab" measures 14 x 13 at scale 1. Bottom: 20 + 40 - 13 + 10 = 57. In the last case the gap
    // is multiplied by the scale and the right border is not: 100 - 28 - 8 - 3 = 61, plus the
    // origin 10 gives 71.
    const Case cases[] = {
        {"left, top", CCaptionText::kAlignLeft, CCaptionText::kAlignTop, 1, 0, 0, {{10, 30}, {17, 30}}},
        // x 10 + 43; y 20 + 13.5 + 10 = 43.5, rounded away from zero.
        {"centre", CCaptionText::kAlignCentreH, CCaptionText::kAlignCentreV, 1, 0, 0, {{53, 44}, {60, 44}}},
        {"bottom", CCaptionText::kAlignLeft, CCaptionText::kAlignBottom, 1, 0, 0, {{10, 57}, {17, 57}}},
        // 100 - 28 - 4 x 2 - 3 at scale 2; y 20 + 20.
        {"right with a gap at scale 2", CCaptionText::kAlignRight, CCaptionText::kAlignTop, 2, 4, 3, {{71, 40}, {85, 40}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CCaptionText record = caption("ab", "font", c.scale);
        record.alignmentH = c.h;
        record.alignmentV = c.v;
        record.rightSideGap = c.gap;
        record.rightBorder = c.rightBorder;
        ASSERT_TRUE(record.buildGlyphs());
        EXPECT_EQ(positions(record), c.items);
    }
}

TEST_F(CaptionText, ImagesTakeTheirColourAndAreCentred)
{
    CCaptionText record = caption("a[IMG=is.button#Small:Accent]b[IMG=is.button#Small]");
    ASSERT_TRUE(record.buildGlyphs());
    // a at 10, the image at 17 (6 wide), b at 23, the second image at 30; images centred
    // in the 40-high box: 20 + 20 - 4.
    const std::vector<std::pair<int, int>> expected = {{10, 30}, {17, 36}, {23, 30}, {30, 36}};
    EXPECT_EQ(positions(record), expected);
    // The name after the colon is looked up in the palette; the image without one takes slot 0
    // like the text.
    const std::vector<const CColor*> colours = {captionOwner.slotColor(0), captionOwner.accent.get(),
                                                captionOwner.slotColor(0), captionOwner.slotColor(0)};
    EXPECT_EQ(captionOwner.colours, colours);
}

TEST_F(CaptionText, MalformedBracketPrintsAndIsSkipped)
{
    CRecordingConsole console;
    // "[b]" is no valid tag, so it is dropped and "a" and "c" remain: 2 x 7 = 14.
    CCaptionText record = caption("a[b]c");  // measures once
    EXPECT_DOUBLE_EQ(record.textWidth, 14);
    record.shadowColorSlot = 1;
    ASSERT_TRUE(record.buildGlyphs());       // six passes
    EXPECT_EQ(record.glyphs.count(), 12);
    const std::vector<std::string> lines = console.lines();
    // Each reading of the text prints the line: one measure plus four outline passes, one shadow
    // pass and one text pass make seven.
    EXPECT_EQ(lines, std::vector<std::string>(7, "Errors in caption: a[b]c"));

    // Drops the seven lines, so the next check sees those of the second caption alone.
    console.forget();
    CCaptionText unclosed = caption("ab[IMG=x");
    // Without a closing bracket everything from the bracket on is skipped, which leaves "ab".
    EXPECT_DOUBLE_EQ(unclosed.textWidth, 14);
    EXPECT_EQ(console.lines(), std::vector<std::string>(1, "Errors in caption: ab[IMG=x"));
}

TEST_F(CaptionText, DrawsTheGlyphList)
{
    // "a" at (10, 20): the glyph's 5 x 10 pixels start 1 right of the pen and 10 above
    // the baseline 30, that is columns 11 to 15 and rows 20 to 29 of the window; the
    // bitmap covers the window from (8, 18).
    CCaptionText record = caption("a");
    ASSERT_TRUE(record.buildGlyphs());
    CLinearBitmap bitmap;
    ASSERT_EQ(takeMessage(bitmap.setSize(20, 20, true)), "");
    record.draw(bitmap, CLinearBitmap::CRect{8, 18, 20, 20}, CLinearBitmap::CRect{0, 0, 20, 20});
    for (int y = 0; y < 20; ++y) {
        for (int x = 0; x < 20; ++x) {
            // Window columns 11 to 15 less 8 are 3 to 7, and rows 20 to 29 less 18 are 2 to 11.
            const bool inside = x >= 3 && x <= 7 && y >= 2 && y <= 11;
            EXPECT_EQ(bitmap.pixelAt(x, y)[0], inside ? 255 : 0) << x << ", " << y;
        }
    }
    // The clip limits it.
    CLinearBitmap clipped;
    ASSERT_EQ(takeMessage(clipped.setSize(20, 20, true)), "");
    record.draw(clipped, CLinearBitmap::CRect{8, 18, 20, 20}, CLinearBitmap::CRect{0, 0, 5, 20});
    // The clip is 5 wide, so column 4 is the last one drawn. Column 5 belongs to the glyph as well
    // but stays untouched.
    EXPECT_EQ(clipped.pixelAt(4, 5)[0], 255);
    EXPECT_EQ(clipped.pixelAt(5, 5)[0], 0);
}
