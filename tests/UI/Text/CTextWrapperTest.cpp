// The text wrapper's layout: wrapping and alignment, inline tags and paragraph flags,
// vertical positions and the line map, and the layout report. Expected numbers are
// worked out by hand from the synthetic font (ascent 10 -> 9.998 scaled, descent 3,
// every advance 7 at scale 1).

#include "TextTestSupport.h"

#include "Other/CFont.h"
#include "Other/CImage.h"
#include "UI/Resources/CFontObject.h"
#include "UI/Text/CTextWrapper.h"

#include "support/TestText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace zek;
using namespace zek::test;

namespace {

using Line = CTextWrapper::Line;

// One expected line. firstIndex is the position of the line's first character in the paragraph's
// text, counting tags and dropped spaces; records is the number of Char records, which has
// neither. For "ab[BR]cd" the second line is {6, 2, 14, 0, 0}: c stands at 6 after the four
// characters of [BR], and two advances of 7 give 14.
struct LineShape
{
    uint32_t firstIndex;
    int records;
    double width;
    double x;
    double justifyExtra;
};

// The helpers read finished lines, so updateLayout, or a call that lays out by itself, has to come
// before them.
class TextWrapperLayout : public TextTest
{
protected:
    // The paragraph's lines have these shapes.
    static void expectLines(const CTextWrapper::Paragraph& paragraph, const std::vector<LineShape>& lines)
    {
        // A wrong line count returns from this helper before the loop can index past the end; the
        // calling test goes on with its next case.
        ASSERT_EQ(paragraph.lines.count(), int(lines.size()));
        for (size_t k = 0; k < lines.size(); ++k) {
            SCOPED_TRACE("line " + std::to_string(k));
            const Line& line = *paragraph.lines[int(k)];
            EXPECT_EQ(line.firstIndex, lines[k].firstIndex);
            EXPECT_EQ(line.chars.count(), lines[k].records);
            EXPECT_DOUBLE_EQ(line.width, lines[k].width);
            EXPECT_DOUBLE_EQ(line.x, lines[k].x);
            EXPECT_DOUBLE_EQ(line.justifyExtra, lines[k].justifyExtra);
        }
    }

    // The style whose font drew a record: 0 bold, 3 regular, -1 neither.
    int styleOf(const CTextWrapper::Char& record, int32_t code)
    {
        // Both fonts draw equal shapes with equal advances, so only the identity of the glyph's
        // image tells which one was used. The caller passes the code it expects, and the glyph of
        // another character therefore gives -1.
        if (record.glyph == world().font("font", CFontObject::kStyleBold)->image(code))
            return 0;
        if (record.glyph == world().font("font", CFontObject::kStyleRegular)->image(code))
            return 3;
        return -1;
    }
};

} // namespace

TEST_F(TextWrapperLayout, WrapsAndAligns)
{
    constexpr uint32_t L = CTextWrapper::kAlignLeft, C = CTextWrapper::kAlignCentre, R = CTextWrapper::kAlignRight,
                       J = CTextWrapper::kAlignJustify;
    struct Case
    {
        const char* name;
        const char* text;
        double width;
        // Alignment decides x. For "ab", 14 wide in 100, centring gives (100 - 14) / 2 = 43. Right
        // alignment with a border of 5 gives 100 - 14 - 2 - 5 = 79, and at scale 2 it is 100 - 28
        // - 4 - 5 = 63: the margin of 2 is scaled, the border is not.
        uint32_t alignment;
        bool wrapped;
        double scale;
        // The borders narrow the room for text: 50 - 10 = 40 makes the justified case break just
        // as it does at 40, and 20 - 10 - 10 = 0 leaves no lines.
        double leftBorder, rightBorder;
        std::vector<LineShape> lines;
        // Last and defaulted, so that the rows before the long-word ones can leave it out.
        bool longWordsBroken = false;
    };
    // "ab cd" needs 35 and breaks in a width of 30: 14 for "ab" plus 1 for the dropped space is
    // 15, and 28 + 1 = 29 at scale 2, so the 1 is not scaled. In "ab cd ef" at 40 the second space
    // would end at 42, so the line keeps five records and a width of 36. Justifying gives what is
    // left, 40 - 36 = 4, to its one gap.
    const Case cases[] = {
        {"an overflowing word stays on one line", "abcdefgh", 30, L, true, 1, 0, 0, {{0, 8, 56, 0, 0}}},
        {"two words break at the space, width x + 1", "ab cd", 30, L, true, 1, 0, 0, {{0, 2, 15, 0, 0}, {3, 2, 14, 0, 0}}},
        {"at scale 2 too", "ab cd", 60, L, true, 2, 0, 0, {{0, 2, 29, 0, 0}, {3, 2, 28, 0, 0}}},
        {"a leading space is no break", " abcde", 30, L, true, 1, 0, 0, {{0, 6, 42, 0, 0}}},
        {"a space that crosses breaks before it", "ab cd ef", 40, L, true, 1, 0, 0, {{0, 5, 36, 0, 0}, {6, 2, 14, 0, 0}}},
        {"BR ends a line", "ab[BR]cd", 100, L, true, 1, 0, 0, {{0, 2, 14, 0, 0}, {6, 2, 14, 0, 0}}},
        {"a newline ends a line", "ab\ncd", 100, L, true, 1, 0, 0, {{0, 2, 14, 0, 0}, {3, 2, 14, 0, 0}}},
        {"a final newline leaves an empty line", "ab\n", 100, L, true, 1, 0, 0, {{0, 2, 14, 0, 0}, {3, 0, 0, 0, 0}}},
        {"justify stretches wrapped lines only", "ab cd ef", 40, J, true, 1, 0, 0, {{0, 5, 36, 0, 4}, {6, 2, 14, 0, 0}}},
        {"justify leaves newline-ended lines", "ab cd\nef", 100, J, true, 1, 0, 0, {{0, 5, 35, 0, 0}, {6, 2, 14, 0, 0}}},
        {"justify starts at the left border", "ab cd ef", 50, J, true, 1, 10, 0, {{0, 5, 36, 10, 4}, {6, 2, 14, 10, 0}}},
        {"left starts at the left border", "ab", 100, L, true, 1, 10, 20, {{0, 2, 14, 10, 0}}},
        {"centre ignores the borders", "ab", 100, C, true, 1, 10, 20, {{0, 2, 14, 43, 0}}},
        {"right subtracts 2 x scale + border", "ab", 100, R, true, 1, 0, 5, {{0, 2, 14, 79, 0}}},
        {"right at scale 2", "ab", 100, R, true, 2, 0, 5, {{0, 2, 28, 63, 0}}},
        {"an empty text centred", "", 100, C, true, 1, 0, 0, {{0, 0, 0, 50, 0}}},
        {"an empty text right aligned", "", 100, R, true, 1, 0, 5, {{0, 0, 0, 93, 0}}},
        {"without wrapping nothing breaks", "ab cd", 20, L, false, 1, 0, 0, {{0, 5, 35, 0, 0}}},
        {"no width left: no lines", "ab", 20, L, true, 1, 10, 10, {}},
        {"tags take no space", "a[B]b[/B]c", 100, L, true, 1, 0, 0, {{0, 3, 21, 0, 0}}},
        // With long words broken (a long address in a message), a word wider than the line
        // goes on on the next line from its first glyph that would cross the width; spaces
        // still break first, a glyph wider than the line stays alone on its line, such lines
        // are not justified, and without wrapping nothing breaks.
        {"a long word in lines of four glyphs", "abcdefghij", 30, L, true, 1, 0, 0,
         {{0, 4, 28, 0, 0}, {4, 4, 28, 0, 0}, {8, 2, 14, 0, 0}}, true},
        {"a space breaks before a long word", "ab cdefghij", 30, L, true, 1, 0, 0,
         {{0, 2, 15, 0, 0}, {3, 4, 28, 0, 0}, {7, 4, 28, 0, 0}}, true},
        {"a glyph wider than the line stays alone", "ab", 5, L, true, 1, 0, 0, {{0, 1, 7, 0, 0}, {1, 1, 7, 0, 0}}, true},
        {"no justification of a broken word", "abcdefgh", 30, J, true, 1, 0, 0, {{0, 4, 28, 0, 0}, {4, 4, 28, 0, 0}}, true},
        {"without wrapping no long word breaks", "abcdefgh", 30, L, false, 1, 0, 0, {{0, 8, 56, 0, 0}}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The owner is shared by the cases, so each one sets its scale anew, before the wrapper is
        // made and given its font object.
        owner.scale = c.scale;
        auto wrapper = makeWrapper({c.text});
        wrapper->setWidth(c.width);
        wrapper->setTextAlignment(c.alignment);
        wrapper->setTextWrapped(c.wrapped);
        wrapper->setLongWordsBroken(c.longWordsBroken);
        wrapper->setInnerBorders(c.leftBorder, 0, c.rightBorder, 0);
        // Asks for wrapping anew after the setters, so that a case does not depend on which of
        // them does so by itself.
        wrapper->invalidateWrap();
        wrapper->updateLayout();
        expectLines(wrapper->paragraph(0), c.lines);
    }
}

// The dropped space shows in the line's width as the extra 1 but gets no record: the first line
// holds the characters 0 and 1, the second begins at 3, and index 2 belongs to neither.
TEST_F(TextWrapperLayout, BrokenLineDropsTheSpace)
{
    auto wrapper = makeWrapper({"ab cd"});
    wrapper->setWidth(30);
    wrapper->updateLayout();
    const CTextWrapper::Paragraph& paragraph = wrapper->paragraph(0);
    ASSERT_EQ(paragraph.lines.count(), 2);
    for (const CTextWrapper::Char& record : paragraph.lines[0]->chars)
        EXPECT_FALSE(record.space);
    EXPECT_EQ(paragraph.lines[1]->chars[0].textIndex, 3u);
}

TEST_F(TextWrapperLayout, TagsGiveStylesAndClasses)
{
    struct Case
    {
        const char* name;
        const char* text;
        std::vector<int32_t> codes;   // the character of each record
        std::vector<int> styles;      // 0 bold, 3 regular
        std::vector<uint32_t> classes;
        // Positions count the characters of the tags: in "a[B]b[/B]c", b follows the three of [B]
        // at 4 and c the four of [/B] at 9.
        std::vector<uint32_t> indices;
    };
    const Case cases[] = {
        {"bold in between", "a[B]b[/B]c", {'a', 'b', 'c'}, {3, 0, 3}, {0, 0, 0}, {0, 4, 9}},
        {"an unknown tag is literal", "[X]", {'[', 'X', ']'}, {3, 3, 3}, {0, 0, 0}, {0, 1, 2}},
        {"a lone bracket is literal", "a[b", {'a', '[', 'b'}, {3, 3, 3}, {0, 0, 0}, {0, 1, 2}},
        {"C2 wins over C1", "[C1]a[C2]b[/C2]c[/C1]d", {'a', 'b', 'c', 'd'}, {3, 3, 3, 3}, {1, 2, 1, 0}, {4, 9, 15, 21}},
        // The walk goes back to the break over the tag: the style comes back with it.
        {"a break keeps the style it had", "a b[B]cd", {'a', 'b', 'c', 'd'}, {3, 3, 0, 0}, {0, 0, 0, 0}, {0, 2, 6, 7}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto wrapper = makeWrapper({c.text});
        // Three glyphs fit (21), a fourth does not (28). In "a b[B]cd" the fourth is c, met after
        // [B] has switched to bold. The walk returns to the space at 1, and the next line starts
        // with b, which must be regular again, before it meets [B] a second time.
        wrapper->setWidth(27);
        wrapper->updateLayout();
        // The lines are joined into one list, so a case need not say where its text breaks; a
        // space dropped at a break is absent from its codes.
        std::vector<CTextWrapper::Char> records;
        for (const Line* line : wrapper->paragraph(0).lines)
            for (const CTextWrapper::Char& record : line->chars)
                records.push_back(record);
        // Fatal, since the loop below indexes the case's lists by record.
        ASSERT_EQ(records.size(), c.codes.size());
        for (size_t k = 0; k < records.size(); ++k) {
            SCOPED_TRACE("record " + std::to_string(k));
            EXPECT_EQ(styleOf(records[k], c.codes[k]), c.styles[k]);
            EXPECT_EQ(records[k].colorClass, c.classes[k]);
            EXPECT_EQ(records[k].textIndex, c.indices[k]);
        }
    }
}

TEST_F(TextWrapperLayout, InlineImages)
{
    struct Case
    {
        const char* name;
        const char* text;
        const char* range;   // the image record's range, or null for none
        // Where the image stands among the line's records. For the unknown set it is the record of
        // the literal "[", which is checked as a text character.
        int imageRecord;
        int plain;
        // Index into the paragraph's actions, or -1 when the tag carries none. The action is the
        // part after the colon, "Go" in "#Small:Go".
        int actionIndex;
        std::vector<std::string> actions;
        double naturalHeight;
        double baselineShift;
        // The images are saved with an advance of 0, yet take up their own widths here: 6 for
        // Small and 12 for Icon. A literal "[" keeps the font's 7.
        double advance;
        // An image is one record, a literal tag one per character: "[IMG=nowhere#Icon]" gives 18.
        int records;
    };
    // Font line 12.998; an image 20 high: shift 13 x 0.5 + 10 - 9.998.
    const Case cases[] = {
        {"an image with an action is not plain", "a[IMG=is.button#Small:Go]b", "Small", 1, 0, 0, {"Go"}, 12.998, 0, 6, 3},
        {"an image without an action is plain", "a[IMG=is.button#Small]b", "Small", 1, 1, -1, {}, 12.998, 0, 6, 3},
        {"a tall image raises the line", "a[IMG=is.button#Icon]", "Icon", 1, 1, -1, {}, 20, 6.502, 12, 2},
        {"an unknown range falls back to the first image", "[IMG=is.button#Nope]", "Icon", 0, 1, -1, {}, 20, 6.502, 12, 1},
        {"an unknown set is literal", "[IMG=nowhere#Icon]", nullptr, 0, 1, -1, {}, 12.998, 0, 7, 18},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto wrapper = makeWrapper({c.text});
        wrapper->updateLayout();
        const CTextWrapper::Paragraph& paragraph = wrapper->paragraph(0);
        ASSERT_EQ(paragraph.lines.count(), 1);
        const Line& line = *paragraph.lines[0];
        ASSERT_EQ(line.chars.count(), c.records);
        const CTextWrapper::Char& record = line.chars[c.imageRecord];
        if (c.range) {
            EXPECT_EQ(record.glyph, world().image(c.range));
        }
        EXPECT_EQ(record.textChar, c.range ? 0 : 1);
        EXPECT_EQ(record.plain, c.plain);
        EXPECT_EQ(record.actionIndex, c.actionIndex);
        ASSERT_EQ(paragraph.actions.count(), int(c.actions.size()));
        for (size_t k = 0; k < c.actions.size(); ++k)
            EXPECT_EQ(utf8(paragraph.actions[int(k)]), c.actions[k]);
        // Small, 8 high, leaves the line at the font's 9.998 + 3 = 12.998. Icon's 20 exceeds that,
        // so it becomes the line's height and the baseline moves by 6.5 + 0.002 = 6.502.
        EXPECT_NEAR(line.naturalHeight, c.naturalHeight, 1e-9);
        EXPECT_NEAR(line.baselineShift, c.baselineShift, 1e-9);
        EXPECT_DOUBLE_EQ(record.advance, c.advance);
    }
}

TEST_F(TextWrapperLayout, GlyphShifts)
{
    // Characters: r + ceil(12.998) - ceil(3) (+ superscript -6.5); an image 8 high:
    // r + 12.998 x 0.5 - 4.
    owner.scale = 1;
    auto wrapper = makeWrapper({"a[SUP]b[/SUP][IMG=is.button#Small]"});
    // r = round(3 x 0.5) = 2, which is part of each shift below.
    wrapper->setLineHeightModifier(3);
    wrapper->updateLayout();
    const Line& line = *wrapper->paragraph(0).lines[0];
    ASSERT_EQ(line.chars.count(), 3);
    // The plain character gets 2 + 13 - 3 = 12, and the superscript sits 6.5 higher at 5.5. The
    // image is centred on the unrounded 12.998 and gets 4.499, hence the tolerance there.
    EXPECT_DOUBLE_EQ(line.chars[0].shiftY, 2 + 10);
    EXPECT_DOUBLE_EQ(line.chars[1].shiftY, 2 + 10 - 6.5);
    EXPECT_NEAR(line.chars[2].shiftY, 2 + 6.499 - 4, 1e-9);
}

TEST_F(TextWrapperLayout, ReplacementGlyph)
{
    struct Case { const char* name; const char* font; const char* text; int records; bool replaced; };
    // The literal is split after \x88 because a hex escape takes in the hex digits that follow, b
    // among them. Its two bytes are one character outside the fonts' codes 32 to 126, so it takes
    // the replacement image or leaves just a and b. A tab gets no replacement even where glyph 164
    // exists.
    const Case cases[] = {
        {"a missing character takes glyph 164", "font", "a\xC3\x88" "b", 3, true},
        {"without glyph 164 it takes no space", "font-no164", "a\xC3\x88" "b", 2, false},
        {"a control character has no glyph", "font", "a\tb", 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto wrapper = makeWrapper({c.text}, c.font);
        wrapper->updateLayout();
        const Line& line = *wrapper->paragraph(0).lines[0];
        ASSERT_EQ(line.chars.count(), c.records);
        // The replacement advances 7 like the other glyphs, so the width follows from the record
        // count: 21 with it, 14 without.
        EXPECT_DOUBLE_EQ(line.width, 7.0 * c.records);
        if (c.replaced) {
            EXPECT_EQ(line.chars[1].glyph, world().font(c.font, CFontObject::kStyleRegular)->image(164));
        }
    }
}

TEST_F(TextWrapperLayout, ParagraphFlags)
{
    // The leading tag becomes the disabled flag and is taken off the display text, while the
    // source keeps it.
    auto wrapper = makeWrapper({"[N/A]abc", "def"});
    wrapper->updateLayout();
    EXPECT_TRUE(wrapper->paragraph(0).disabled);
    EXPECT_EQ(utf8(wrapper->paragraph(0).displayText), "abc");
    EXPECT_EQ(utf8(wrapper->paragraph(0).sourceText), "[N/A]abc");
    EXPECT_FALSE(wrapper->paragraph(1).disabled);
    // These are heights in the text: with lines about 13 high, 5 falls in the disabled first
    // paragraph and 18 in the second. A height below the text counts as disabled.
    EXPECT_TRUE(wrapper->isDisabledAt(5));
    EXPECT_FALSE(wrapper->isDisabledAt(18));
    EXPECT_TRUE(wrapper->isDisabledAt(500));

    // The maximum length cuts the display text only.
    wrapper->setMaxParagraphLength(2);
    // The tag goes before the cut, so the two characters kept are "wx" and not "[N".
    wrapper->setParagraphText(1, "[N/A]wxyz");
    EXPECT_EQ(utf8(wrapper->paragraph(1).displayText), "wx");
    EXPECT_EQ(utf8(wrapper->paragraph(1).sourceText), "[N/A]wxyz");
    // The comparison is with the cut display text: "wx" equals it and reports no change although
    // the source differs, while "w" reports one. A paragraph index out of range reports no change
    // either.
    EXPECT_FALSE(wrapper->updateParagraphText(1, "wx"));
    EXPECT_TRUE(wrapper->updateParagraphText(1, "w"));
    EXPECT_FALSE(wrapper->updateParagraphText(7, "w"));
    // Out of range: the empty fallback paragraph.
    EXPECT_EQ(wrapper->paragraph(7).displayText.length(), 0);
}

TEST_F(TextWrapperLayout, PasswordKeepsTheActivePrefixInClear)
{
    auto wrapper = makeWrapper({});
    wrapper->setPasswordMode(true);
    // The prefix is shown in the paragraph that setAltTextParagraph names. Prefix and password
    // mode change what is drawn, here two characters in clear and one star for each of the three
    // in the text; displayText holds neither prefix nor stars.
    wrapper->setActiveParagraphPrefix("> ");
    wrapper->addParagraph("abc");
    wrapper->setAltTextParagraph(0);
    // Naming the paragraph queues the area once. Naming the same one again queues nothing, so the
    // count stays at 1.
    EXPECT_EQ(owner.areaQueued, 1);
    wrapper->setAltTextParagraph(0);
    EXPECT_EQ(owner.areaQueued, 1);
    wrapper->updateLayout();
    const Line& line = *wrapper->paragraph(0).lines[0];
    const CFont* font = world().font("font", CFontObject::kStyleRegular);
    const std::vector<int32_t> shown = {'>', ' ', '*', '*', '*'};
    ASSERT_EQ(line.chars.count(), int(shown.size()));
    for (size_t k = 0; k < shown.size(); ++k)
        EXPECT_EQ(line.chars[int(k)].glyph, font->image(shown[k])) << k;
    // The source keeps the text.
    EXPECT_EQ(utf8(wrapper->paragraph(0).displayText), "abc");
}

TEST_F(TextWrapperLayout, SeparatorLine)
{
    // This tag makes a separator: its line is as high as the image, 4, starts at x 0 despite the
    // centring, and has no advance although the image is 50 wide.
    const char* separator = "[IMG=is.button#HR:Action]";
    auto wrapper = makeWrapper({separator});
    wrapper->setTextAlignment(CTextWrapper::kAlignCentre);
    wrapper->updateLayout();
    const Line* only = wrapper->paragraph(0).lines[0];
    EXPECT_EQ(only->x, 0.0);
    EXPECT_EQ(only->naturalHeight, 4.0);
    EXPECT_EQ(only->chars.count(), 1);
    EXPECT_TRUE(only->chars[0].separator);
    EXPECT_EQ(only->chars[0].advance, 0.0);
    // The only line is found whatever includeSeparator says, even above the text.
    EXPECT_EQ(wrapper->findLineAtY(false, 1), only);
    EXPECT_EQ(wrapper->findLineAtY(false, -1), only);

    // With a second paragraph the exception for an only line ends. The rule covers the heights 0
    // to 4, so y 1 finds it when separators are included and nothing when they are not; y 6 lies
    // on "ab" below it.
    wrapper->addParagraph("ab");
    wrapper->updateLayout();
    const Line* rule = wrapper->paragraph(0).lines[0];
    EXPECT_EQ(wrapper->findLineAtY(false, 1), nullptr);
    EXPECT_EQ(wrapper->findLineAtY(true, 1), rule);
    EXPECT_EQ(wrapper->findLineAtY(false, 6), wrapper->paragraph(1).lines[0]);
}

TEST_F(TextWrapperLayout, LineHeightModifierRoundsAwayFromZero)
{
    // r = round(3 x 0.5) = 2: natural 12.998 + 4 = 16.998, raised to 17; the line sits
    // (17 - 16.998) / 2 below its key.
    auto wrapper = makeWrapper({"a", "b"});
    wrapper->setLineHeightModifier(3);
    wrapper->setParagraphSpacing(5);
    double width = 0, height = 0;
    // Lays the text out by itself: updateLayout has not been called, and the lines read below
    // exist because of this call.
    wrapper->getTextSize(width, height);
    EXPECT_DOUBLE_EQ(width, 7);
    // The spacing of 5 counts between the two paragraphs but not before the first, which gives 39.
    EXPECT_DOUBLE_EQ(height, 17 + 5 + 17);
    const Line& first = *wrapper->paragraph(0).lines[0];
    const Line& second = *wrapper->paragraph(1).lines[0];
    EXPECT_DOUBLE_EQ(first.height, 17);
    EXPECT_NEAR(first.y, 0.001, 1e-9);
    EXPECT_DOUBLE_EQ(wrapper->paragraph(1).y, 17);  // its spacing lies below its y
    // The paragraph's y of 17, its spacing of 5, and the 0.001 that centres the line in its raised
    // height.
    EXPECT_NEAR(second.y, 22.001, 1e-9);
    // The chain of lines runs on from one paragraph to the next and ends in null on the last line.
    EXPECT_EQ(first.next, &second);
    EXPECT_EQ(second.previous, &first);
    EXPECT_EQ(second.next, nullptr);
}

TEST_F(TextWrapperLayout, CentringShiftsLinesNotKeys)
{
    // Two lines of 20 (icons) in 100: shift 30; keys stay 0 and 20.
    auto wrapper = makeWrapper({"[IMG=is.button#Icon]", "[IMG=is.button#Icon]"});
    // The shift applies to text that is not top aligned and needs a height to centre in: (100 - 2
    // x 20) / 2 = 30.
    wrapper->setTopAligned(false);
    wrapper->setAvailableHeight(100);
    wrapper->updateLayout();
    EXPECT_DOUBLE_EQ(wrapper->alignOffsetY(), 30);
    const Line* first = wrapper->paragraph(0).lines[0];
    const Line* second = wrapper->paragraph(1).lines[0];
    EXPECT_DOUBLE_EQ(first->y, 30);
    EXPECT_DOUBLE_EQ(second->y, 50);
    EXPECT_DOUBLE_EQ(wrapper->paragraph(1).y, 50);

    // Looked up at y less the shift: y 35 lies on the first line.
    struct Case { const char* name; double y; const Line* line; };
    // A line takes in its top but not its bottom. Less the shift of 30, y 50 gives 20, the second
    // line's key; 69.5 gives 39.5, still on it; 70 gives 40, past the end. 25 gives -5, above the
    // first key, and finds nothing.
    const Case cases[] = {
        {"above the text", 25, nullptr},
        {"top of the first line", 30, first},
        {"inside the first line", 35, first},
        {"top of the second line", 50, second},
        {"inside the second line", 69.5, second},
        {"below the text", 70, nullptr},
        {"negative", -5, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(wrapper->findLineAtY(false, c.y), c.line);
    }
}

TEST_F(TextWrapperLayout, NoParagraphs)
{
    auto wrapper = makeWrapper({});
    wrapper->updateLayout();
    EXPECT_EQ(wrapper->paragraphCount(), 1);  // one empty paragraph is made
    EXPECT_EQ(wrapper->paragraph(0).lines.count(), 1);
    EXPECT_NEAR(wrapper->paragraph(0).lines[0]->naturalHeight, 12.998, 1e-9);

    auto empty = makeWrapper({});
    // With this set the list stays empty through layout, yet the height is one line of the font,
    // not raised to a whole number. The width starts at 1 to show that 0 is written to it.
    empty->setAllowNoParagraphs(true);
    double width = 1, height = 0;
    empty->getTextSize(width, height);
    EXPECT_EQ(empty->paragraphCount(), 0);
    EXPECT_EQ(width, 0);
    EXPECT_NEAR(height, 12.998, 1e-9);
    EXPECT_EQ(empty->findLineAtY(true, 0), nullptr);
}

TEST_F(TextWrapperLayout, FontObjectErrors)
{
    // Made directly, because makeWrapper sets a font object and expects that to succeed.
    CTextWrapper wrapper(&owner);
    CErrorList* error = wrapper.setFontObject(nullptr);
    ASSERT_NE(error, nullptr);
    const std::vector<std::string> lines = printedLines(error);
    // The first line is the message, the second the place in the source that raised it.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "Font object is empty.");
    EXPECT_TRUE(isFrameOf(lines[1], "Sources/UI/Text/CTextWrapper.cpp"));

    // Without a regular font nothing is laid out or dumped, and the metrics wait.
    wrapper.addParagraph("ab");
    // Layout without a font still gives the paragraph a line, but one with no records.
    wrapper.updateLayout();
    EXPECT_EQ(wrapper.paragraph(0).lines[0]->chars.count(), 0);
    CStringArray dump;
    wrapper.dumpLayout(dump);
    EXPECT_EQ(dump.count(), 0);
    EXPECT_EQ(takeMessage(wrapper.setFontObject(world().fontObject("font"))), "");
    wrapper.setWidth(100);
    // The paragraph was added and laid out before there was a font, so it has to be wrapped again
    // now; otherwise its line would stay empty.
    wrapper.updateLayout();
    EXPECT_EQ(wrapper.paragraph(0).lines[0]->chars.count(), 2);
}

TEST_F(TextWrapperLayout, DumpLayout)
{
    auto wrapper = makeWrapper({"ab", "c[SUP]d[/SUP]"});
    wrapper->setLineHeightModifier(3);
    wrapper->setParagraphSpacing(4);
    wrapper->setTopAligned(false);
    wrapper->setAvailableHeight(60);
    CStringArray dump;
    // Called without updateLayout, so the report brings the layout up to date first.
    wrapper->dumpLayout(dump);
    // Lines 16.998 -> 17 high, 0.001 below their keys 0 and 21; text 38 high, centred in
    // 60: shifted by 11.
    const std::vector<std::string> golden = {
        "FontAscent 10.00",
        "FontDescent 3.00",
        "FontHeight 13.00",
        "LineHeightModifier 4.00 (original 3.00, winscale 1.00)",
        "TextSize 14.00 x 38.00",
        "AvailableHeight 60.00",
        "AlignOffsetY 11.00",
        "Paragraph[0].StartY 11.00",
        "Paragraph[0].Line[0].StartY 11.00",
        "Paragraph[0].Line[0].Height 17.00",
        "Paragraph[0].Line[0].Char[0].ShiftY 12.00",
        "Paragraph[0].Line[0].Char[1].ShiftY 12.00",
        "Paragraph[1].StartY 28.00",
        "Paragraph[1].Line[0].StartY 32.00",
        "Paragraph[1].Line[0].Height 17.00",
        "Paragraph[1].Line[0].Char[0].ShiftY 12.00",
        "Paragraph[1].Line[0].Char[1].ShiftY 5.50",
    };
    std::vector<std::string> lines;
    for (int k = 0; k < dump.count(); ++k)
        lines.push_back(utf8(dump[k]));
    // Compared whole, so that an extra, missing or moved entry shows up too.
    EXPECT_EQ(lines, golden);
}

TEST_F(TextWrapperLayout, ParagraphListKeepsLineIndices)
{
    auto wrapper = makeWrapper({"a", "b", "c"});
    wrapper->updateLayout();
    // The list becomes a, x, b, c and then x, b, c. The paragraphs move after b and c were laid
    // out, and each line has to carry its paragraph's final position.
    wrapper->insertParagraph(1, "x");
    wrapper->removeParagraph(0);
    wrapper->updateLayout();
    EXPECT_EQ(displayTexts(*wrapper), (std::vector<std::string>{"x", "b", "c"}));
    for (int32_t p = 0; p < wrapper->paragraphCount(); ++p)
        EXPECT_EQ(wrapper->paragraph(p).lines[0]->paragraphIndex, uint32_t(p));
    wrapper->clearParagraphs();
    // Clearing leaves the list empty; the one empty paragraph comes with a layout, not before.
    EXPECT_EQ(wrapper->paragraphCount(), 0);

    // Paragraphs waiting to be wrapped keep waiting when others go in or out before them.
    auto pending = makeWrapper({"a", "b", "c"});
    pending->updateLayout();
    // The changed paragraph waits at 2 and moves to 3 with the insertion. If the old index were
    // kept, its line would still have the one record of "c" instead of two. The removal further
    // down checks the opposite move, from 3 back to 2.
    pending->setParagraphText(2, "cc");
    pending->insertParagraph(0, "x");
    pending->updateLayout();
    EXPECT_EQ(pending->paragraph(3).lines[0]->chars.count(), 2);
    pending->setParagraphText(3, "ccc");
    pending->removeParagraph(0);
    pending->updateLayout();
    EXPECT_EQ(displayTexts(*pending), (std::vector<std::string>{"a", "b", "ccc"}));
    EXPECT_EQ(pending->paragraph(2).lines[0]->chars.count(), 3);
}

// Marking and wrapping take steps in proportion to the text (the wrapper counts them):
// filling a list of many items, a word wider than the line and many "[" without a "]"
// were quadratic (a search of the dirty list per item; a look back over the whole word
// per further character; a scan to the text's end per "[").
TEST_F(TextWrapperLayout, MarkingAndWrappingStayLinearInTheText)
{
    // Large enough to tell the kinds of growth apart: a search of the waiting items per item would
    // take about 20000 x 20000 / 2 = 200 million steps, while the limit for that list is 4 x 40000
    // = 160000.
    constexpr int kItems = 20000;
    constexpr int kLong = 8000;
    struct Case
    {
        const char* name;
        std::vector<std::string> paragraphs;
        bool added; // paragraph by paragraph, as a list is filled
        int lines;  // of the last paragraph
    };
    const std::string word(kLong, 'x');
    std::string spacedBrackets;
    for (int i = 0; i < kLong / 2; ++i)
        spacedBrackets += "[ ";
    // Without a space to break at, a text stays on one line however wide it is; two spaces between
    // words give three lines. Of "[ [ [ " four characters (28) fit in 30, so a line takes two
    // brackets, and 4000 brackets make 2000 lines, kLong / 4.
    const Case cases[] = {
        {"a list filled item by item", std::vector<std::string>(kItems, "p"), true, 1},
        {"a word wider than the line", {word}, false, 1},
        {"words wider than the line", {word + " " + word + " " + word}, false, 3},
        {"unclosed brackets", {std::string(kLong, '[')}, false, 1},
        {"brackets before a far close", {std::string(kLong, '[') + "]"}, false, 1},
        {"image tags before a far close", {std::string(kLong, '[') + "IMG=" + std::string(kLong, 'i') + "]"}, false, 1},
        {"unclosed brackets on wrapped lines", {spacedBrackets}, false, kLong / 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A list filled item by item starts empty, so each addParagraph below marks its paragraph
        // while the earlier ones are still waiting.
        auto wrapper = makeWrapper(c.added ? std::vector<std::string>{} : c.paragraphs);
        wrapper->setWidth(30);
        uint64_t characters = 0;
        for (const std::string& text : c.paragraphs) {
            // The 1 allows each paragraph some steps of its own beyond those for its characters.
            characters += text.size() + 1;
            if (c.added)
                wrapper->addParagraph(textOf(text));
        }
        wrapper->updateLayout();
        ASSERT_GE(wrapper->paragraphCount(), 1);
        EXPECT_EQ(wrapper->paragraph(wrapper->paragraphCount() - 1).lines.count(), c.lines);
        // A count of steps, unlike a time limit, does not depend on the machine's speed.
        EXPECT_LE(wrapper->layoutSteps(), 4 * characters);
    }
}
